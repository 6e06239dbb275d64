// CocoaSettings: the one typed gateway to the program's settings store.
// Static methods only; every settings access of both programs goes through
// them (the phone's Settings derives from it). The typed getters fetch the
// found value and ask it for the wanted reading: numbers convert, booleans
// read 0 or 1, strings give their leading decimal number. Thread-safe, as
// the store is; the programs use it on their main thread.
#ifndef BASE_COCOA_SETTINGS_H_
#define BASE_COCOA_SETTINGS_H_

#include <string>

#include "platform/defaults/object.h"

class CocoaSettings {
 public:
  using Object = defaults::Object;
  using ObjectPtr = defaults::ObjectPtr;

  CocoaSettings() = delete;

  static void setObject(ObjectPtr value, const std::string& key);
  static void setString(const std::string& value, const std::string& key);
  static void setArray(ObjectPtr value, const std::string& key);
  static void setDictionary(ObjectPtr value, const std::string& key);
  static void setBool(bool value, const std::string& key);
  static void setInt(int value, const std::string& key);
  static void setInteger(int value, const std::string& key);
  static void setFloat(float value, const std::string& key);
  static void setDouble(double value, const std::string& key);
  static void removeObjectForKey(const std::string& key);
  static bool synchronize();

  // The stored value, else the registered default, else null. The typed
  // object getters check no type: a number stored under a string key comes
  // back as the number.
  static ObjectPtr objectForKey(const std::string& key);
  static ObjectPtr stringForKey(const std::string& key);
  static ObjectPtr arrayForKey(const std::string& key);
  static ObjectPtr dictionaryForKey(const std::string& key);
  static ObjectPtr dataForKey(const std::string& key);

  // False or 0 when nothing is found or the value has no such reading.
  static bool boolForKey(const std::string& key);
  static int intForKey(const std::string& key);
  static int integerForKey(const std::string& key);
  static float floatForKey(const std::string& key);
  static double doubleForKey(const std::string& key);

  // The readings themselves, for values already at hand.
  static bool BoolValue(const ObjectPtr& value);
  static int IntValue(const ObjectPtr& value);
  static double DoubleValue(const ObjectPtr& value);
};

#endif  // BASE_COCOA_SETTINGS_H_
