// Opens arbitrary bytes as a typed message and reads them both as tagged
// fields and as a value tree; nothing may crash or read out of bounds.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/values.h"
#include "components/message_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so any overread lands outside the allocation.
  std::unique_ptr<char[]> block(new char[size ? size : 1]);
  if (size)
    std::memcpy(block.get(), data, size);
  const int length = static_cast<int>(size);

  {
    component::MessageParser tags(block.get(), length, false);
    unsigned char tag;
    while (tags.ReadTag(&tag)) {
      bool ok;
      switch (tag % 4) {
        case 0: {
          unsigned int word;
          ok = tags.ReadUInt32(&word);
          break;
        }
        case 1: {
          std::string text;
          ok = tags.ReadString(&text);
          break;
        }
        case 2: {
          const char* bytes;
          int n;
          ok = tags.ReadData(&bytes, &n);
          if (ok && n > 0 && bytes[n - 1] == 0x7F) {
            component::MessageParser inner(bytes, n, true);
            std::unique_ptr<DictionaryValue> dict(inner.ReadDictionaryValue());
          }
          break;
        }
        default:
          ok = tags.Skip();
      }
      if (!ok)
        break;
    }
  }
  {
    component::MessageParser values(block.get(), length, false);
    Value* value = nullptr;
    while (values.ReadValue(&value)) {
      // A tree that was read must write back.
      component::MessageParser writer;
      if (!value->IsType(Value::TYPE_NULL) && !writer.WriteValue(*value))
        __builtin_trap();
      delete value;
      value = nullptr;
    }
  }
  return 0;
}
