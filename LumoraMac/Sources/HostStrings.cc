/*
 * Builds a fresh key-to-text table on each call; localized::Fill puts the new version at %@.
 */
#include "LumoraMac/Sources/HostStrings.h"

localized::Table HostStringTable() {
  return {
      {"Update available", "Version %@ is available"},
      {"Update available info",
       "A newer version of Lumora can be downloaded from the product page."},
      {"Bad service port info", "Enter a port number from 1024 to 65535."},
  };
}
