// The one-button alert every phone screen shows: the given (already
// localised) title and message, no delegate, and the localised "OK". The
// caller goes on at once; the alert lives until it is dismissed. Main
// thread.
#ifndef LUMORAIPHONE_SOURCES_APP_NSOBJECT_LUMORASIMPLEALERT_H_
#define LUMORAIPHONE_SOURCES_APP_NSOBJECT_LUMORASIMPLEALERT_H_

#include <string>

namespace phone {

void alert(const std::string& message, const std::string& title = {});

}  // namespace phone

#endif  // LUMORAIPHONE_SOURCES_APP_NSOBJECT_LUMORASIMPLEALERT_H_
