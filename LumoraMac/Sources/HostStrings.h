// The host's English texts for the keys whose text differs from the key.
#ifndef LUMORAMAC_SOURCES_HOSTSTRINGS_H_
#define LUMORAMAC_SOURCES_HOSTSTRINGS_H_

#include "platform/localized/localized.h"

localized::Table HostStringTable();

#endif  // LUMORAMAC_SOURCES_HOSTSTRINGS_H_
