/*
 * Appends, replaces and copies out typed atoms stored behind a fixed record in a resizable handle.
 * The public functions first check that the handle holds a whole record, then append at idSize or
 * walk the atoms from the record's end. Positions are kept as offsets, because resizing can move
 * the block. An append writes idSize last, so one that fails for lack of memory leaves the
 * description's contents as they were.
 */
#include "platform/toolbox/image_description.h"

#include <cstring>

#include "platform/toolbox/memory.h"

namespace toolbox {
namespace {

constexpr Size kAtomHeaderSize = 8;

struct Atom {
  Size offset;  // of the atom's header within the handle
  Size size;    // header included
  OSType type;
};

int32_t ReadWord(Handle handle, Size offset) {
  int32_t word;
  // Copied bytewise because atoms are not padded: three bytes of data make an 11-byte atom, and
  // the next header may start at an odd offset.
  std::memcpy(&word, *handle + offset, sizeof(word));
  return word;
}

void WriteWord(Handle handle, Size offset, int32_t word) {
  std::memcpy(*handle + offset, &word, sizeof(word));
}

// The extent of valid data: idSize, cut to what the handle holds.
Size DescriptionEnd(ImageDescriptionHandle description) {
  // idSize is data and may claim more than was allocated; taking the smaller value keeps the walk
  // inside the handle.
  Size end = ImageDescriptionOf(description)->idSize;
  Size held = GetHandleSize(description);
  return end < held ? end : held;
}

// Finds the index-th (from 1) atom of type; false when there is none or the
// atoms are malformed.
bool FindAtom(ImageDescriptionHandle description,
              OSType type,
              long index,
              Atom* found) {
  Size end = DescriptionEnd(description);
  for (Size offset = sizeof(ImageDescription);
       offset + kAtomHeaderSize <= end;) {
    Atom atom{offset, ReadWord(description, offset),
              static_cast<OSType>(ReadWord(description, offset + 4))};
    // A size below 8 could stall the walk or send it backwards. Comparing with the bytes left,
    // instead of adding size to offset, cannot overflow.
    if (atom.size < kAtomHeaderSize || atom.size > end - offset) {
      return false;
    }
    // The index drops only on a matching type, so other atoms are not counted. An index of 0 or
    // less moves away from zero and finds nothing.
    if (atom.type == type && --index == 0) {
      *found = atom;
      return true;
    }
    offset += atom.size;
  }
  return false;
}

bool IsDescription(ImageDescriptionHandle description) {
  return description && GetHandleSize(description) >=
                            static_cast<Size>(sizeof(ImageDescription));
}

}  // namespace

OSErr AddImageDescriptionExtension(ImageDescriptionHandle description,
                                   const void* data,
                                   Size size,
                                   OSType type) {
  if (!IsDescription(description) || size < 0 || (size > 0 && !data)) {
    return paramErr;
  }
  // The new atom starts where the counted data ends, even if the handle is larger. With idSize 86
  // and two bytes of data, the header goes to 86, the data to 94, and the new end is 96.
  Size offset = ImageDescriptionOf(description)->idSize;
  if (offset < static_cast<Size>(sizeof(ImageDescription)) ||
      offset > GetHandleSize(description)) {
    return paramErr;
  }
  // May move the block, so every later access goes through *description again.
  SetHandleSize(description, offset + kAtomHeaderSize + size);
  if (OSErr error = MemError()) {
    return error;
  }
  WriteWord(description, offset, static_cast<int32_t>(kAtomHeaderSize + size));
  WriteWord(description, offset + 4, static_cast<int32_t>(type));
  if (size > 0) {
    std::memcpy(*description + offset + kAtomHeaderSize, data, size);
  }
  ImageDescriptionOf(description)->idSize =
      static_cast<int32_t>(offset + kAtomHeaderSize + size);
  return noErr;
}

OSErr ICMImageDescriptionSetProperty(ImageDescriptionHandle description,
                                     OSType property_class,
                                     OSType id,
                                     Size size,
                                     const void* value) {
  if (property_class != kQTPropertyClass_ImageDescription ||
      !IsDescription(description)) {
    return paramErr;
  }
  Atom atom;
  if (!FindAtom(description, id, 1, &atom)) {
    return AddImageDescriptionExtension(description, value, size, id);
  }
  // Another size would mean shifting the atoms that follow, so only an equal size is overwritten
  // in place.
  if (atom.size - kAtomHeaderSize != size) {
    return paramErr;
  }
  std::memcpy(*description + atom.offset + kAtomHeaderSize, value, size);
  return noErr;
}

OSErr GetImageDescriptionExtension(ImageDescriptionHandle description,
                                   Handle* extension,
                                   OSType type,
                                   long index) {
  Atom atom;
  if (!IsDescription(description) ||
      !FindAtom(description, type, index, &atom)) {
    return paramErr;
  }
  Size size = atom.size - kAtomHeaderSize;
  // The copy passes to the caller, who disposes of it. On failure *extension is left unwritten.
  Handle copy = NewHandleClear(size);
  if (!copy) {
    return MemError();
  }
  std::memcpy(*copy, *description + atom.offset + kAtomHeaderSize, size);
  *extension = copy;
  return noErr;
}

}  // namespace toolbox
