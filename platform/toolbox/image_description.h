// Image descriptions: the 86-byte packed record that describes a compressed
// picture, followed in its handle by extension atoms ({32-bit size, type,
// data}, native byte order). idSize counts the record and its extensions.
#ifndef PLATFORM_TOOLBOX_IMAGE_DESCRIPTION_H_
#define PLATFORM_TOOLBOX_IMAGE_DESCRIPTION_H_

#include <cstdint>

#include "platform/toolbox/types.h"

namespace toolbox {

using CodecType = OSType;
using CodecQ = uint32_t;

#pragma pack(push, 2)
struct ImageDescription {
  int32_t idSize;
  CodecType cType;
  int32_t resvd1;
  int16_t resvd2;
  int16_t dataRefIndex;
  int16_t version;
  int16_t revisionLevel;
  int32_t vendor;
  CodecQ temporalQuality;
  CodecQ spatialQuality;
  int16_t width;
  int16_t height;
  Fixed hRes;
  Fixed vRes;
  int32_t dataSize;
  int16_t frameCount;
  Str31 name;
  int16_t depth;
  int16_t clutID;
};
#pragma pack(pop)
static_assert(sizeof(ImageDescription) == 86);

// A handle that holds an ImageDescription and its extensions.
using ImageDescriptionHandle = Handle;

inline ImageDescription* ImageDescriptionOf(ImageDescriptionHandle handle) {
  return reinterpret_cast<ImageDescription*>(*handle);
}

// The property class of the description's own properties, which are kept as
// extensions of the property's type.
inline constexpr OSType kQTPropertyClass_ImageDescription = FourCC("idsc");

// Appends an extension; noErr, paramErr or the memory error.
OSErr AddImageDescriptionExtension(ImageDescriptionHandle description,
                                   const void* data,
                                   Size size,
                                   OSType type);
// Sets the description property `id` of class 'idsc': replaces the first
// extension of that type (paramErr when its size differs), or appends one.
OSErr ICMImageDescriptionSetProperty(ImageDescriptionHandle description,
                                     OSType property_class,
                                     OSType id,
                                     Size size,
                                     const void* value);
// A new handle holding the data of the index-th (from 1) extension of type;
// paramErr when there is none.
OSErr GetImageDescriptionExtension(ImageDescriptionHandle description,
                                   Handle* extension,
                                   OSType type,
                                   long index);

}  // namespace toolbox

#endif  // PLATFORM_TOOLBOX_IMAGE_DESCRIPTION_H_
