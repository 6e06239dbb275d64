// The keys of the host's settings (see LumoraMacAppDelegate::setupDefaults
// for their registered defaults).
#ifndef LUMORAMAC_SOURCES_HOSTSETTINGS_H_
#define LUMORAMAC_SOURCES_HOSTSETTINGS_H_

inline constexpr char kSettingAuthList[] = "AuthList";
inline constexpr char kSettingMoviesPath[] = "MoviesPath";
inline constexpr char kSettingPicturesPath[] = "PicturesPath";
inline constexpr char kSettingBonjourName[] = "BonjourName";
inline constexpr char kSettingListeningPort[] = "ListeningPort";
inline constexpr char kSettingListeningPortAuto[] = "ListeningPortAuto";
inline constexpr char kSettingCheckForUpdatesAtStartup[] =
    "CheckForUpdatesAtStartup";
inline constexpr char kSettingShowWindowAtStartup[] = "ShowWindowAtStartup";
inline constexpr char kSettingLastUpdateCheckDate[] = "LastUpdateCheckDate";
inline constexpr char kSettingCrashFlag[] = "CrashFlag";
inline constexpr char kSettingMirrorImage[] = "MirrorImage";
inline constexpr char kSettingClientPlatform[] = "ClientPlatform";
inline constexpr char kSettingClientSystem[] = "ClientSystem";
inline constexpr char kSettingVersion[] = "Version";
// The maker's web host for the help, company and product pages, the update
// check and the support request; the build's LUMORA_WEB_HOST by default.
inline constexpr char kSettingWebHost[] = "WebHost";

#endif  // LUMORAMAC_SOURCES_HOSTSETTINGS_H_
