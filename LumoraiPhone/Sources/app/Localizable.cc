/*
 * Fills the default string table with the phone program's English texts. Some keys are the English
 * wording itself, others are dotted names whose text is found only here. Code elsewhere looks a
 * text up by its exact key, so a key can change only together with its users.
 */
#include "LumoraiPhone/Sources/app/Localizable.h"

#include "platform/localized/localized.h"

namespace phone {

// Hands over the whole table in one call; it has to run before the first text is looked up.
void InstallLocalizableStrings() {
  // Alert texts come in pairs. The application delegate passes a stem such as "Connect.serverBusy"
  // and appends ".title" and ".message", so a new stem needs both entries. "%@" marks the place of
  // a value filled in later: the crash question receives the program's display name there. A
  // translation or rewording has to keep that mark, or the value has nowhere to go.
  localized::SetTable({
      {"OK", "OK"},
      {"No", "No"},
      {"Yes", "Yes"},
      {"Browser restricted", "Web pages cannot be opened on this device."},
      {"Report about the crash?",
       "%@ did not finish normally last time. Send a report about it?"},
      {"Connect.serverBusy.title", "Desktop busy"},
      {"Connect.serverBusy.message",
       "Another phone is already connected to this desktop."},
      {"Connect.handshakeTimeout.title", "No answer"},
      {"Connect.handshakeTimeout.message",
       "The desktop application did not answer in time."},
      {"Connect.authTimeout.title", "Not authorised"},
      {"Connect.authTimeout.message",
       "Nobody allowed this phone on the desktop in time."},
      {"Connect.authFailed.title", "Not authorised"},
      {"Connect.authFailed.message",
       "The desktop did not allow this phone to connect."},
      {"Connect.badHandshake.title", "Incompatible desktop"},
      {"Connect.badHandshake.message",
       "The desktop application does not speak with this version."},
      {"Manual.connectFailed.title", "Cannot connect"},
      {"Manual.connectFailed.message",
       "Check the IP address and port of the desktop."},
      {"Bonjour.connectFailed.title", "Cannot connect"},
      {"Bonjour.connectFailed.message", "The desktop could not be reached."},
      {"Disconnect.normal.title", "Disconnected"},
      {"Disconnect.normal.message", "The desktop ended the connection."},
      {"Disconnect.broken.title", "Connection lost"},
      {"Disconnect.broken.message", "The connection to the desktop was lost."},
      {"Bonjour.resolveFailed.title", "Cannot connect"},
      {"Bonjour.resolveFailed.message",
       "The desktop's address could not be found."},
      {"Manual.wrongIPorPort.title", "Wrong address"},
      {"Manual.wrongIPorPort.message",
       "Enter an IPv4 address such as 192.168.1.10 and a port from 1 to "
       "65535."},
      {"Install server also",
       "Install the Lumora desktop application on your computer too: this "
       "phone finds it on the local network."},
      {"Connect", "Connect"},
      {"Auto connect", "Auto connect"},
      {"IP address", "IP address"},
      {"Port", "Port"},
      {"Preset.Low", "Low"},
      {"Preset.Medium", "Medium"},
      {"Preset.High", "High"},
      {"Kestova Lumora for iPhone v%@", "Kestova Lumora for iPhone v%@"},
      {"Support", "Support"},
      {"FAQ", "FAQ"},
      {"Tell a Friend", "Tell a Friend"},
      {"Back", "Back"},
      {"Mail.title", "Kestova Lumora for iPhone"},
      {"Collecting data...", "Collecting data..."},
      {"Compressing...", "Compressing..."},
      {"Sending...", "Sending..."},
      {"Done", "Done"},
  });
}

}  // namespace phone
