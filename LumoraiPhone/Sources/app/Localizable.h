// The phone program's English texts for its keys, installed as the default
// string table at start-up.
#ifndef LUMORAIPHONE_SOURCES_APP_LOCALIZABLE_H_
#define LUMORAIPHONE_SOURCES_APP_LOCALIZABLE_H_

namespace phone {

void InstallLocalizableStrings();

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_LOCALIZABLE_H_
