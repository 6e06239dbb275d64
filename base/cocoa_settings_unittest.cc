/*
 * Checks what the typed getters of CocoaSettings make of stored values of different kinds. The
 * fixture gives the standard defaults a program name of their own before the first test and
 * deletes the file behind them after the last. The tests share that one store, so each sets up the
 * keys it reads.
 */
#include "base/cocoa_settings.h"

#include <unistd.h>

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "base/test/scoped_comma_locale.h"
#include "platform/defaults/user_defaults.h"

namespace {

using defaults::Object;

class CocoaSettingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running at the same time from sharing a name.
    defaults::UserDefaults::SetStandardProgram("cocoa_settings_test_" +
                                               std::to_string(getpid()));
  }
  static void TearDownTestSuite() {
    unlink(defaults::UserDefaults::Standard().path().c_str());
  }
};

TEST_F(CocoaSettingsTest, TypedReadingsOfStoredValues) {
  const struct {
    const char* name;
    defaults::ObjectPtr value;  // null: missing
    bool as_bool;
    // Expected of both intForKey and integerForKey: -2.75 truncates toward zero to -2, and 1 << 40
    // saturates at INT32_MAX.
    int as_int;
    // Exponents count only here: "1e400" overflows to HUGE_VAL, while the integer reading stops at
    // the "e" and gives 1.
    double as_double;
  } cases[] = {
      {"missing", nullptr, false, 0, 0},
      {"bool", Object::Boolean(true), true, 1, 1},
      {"int", Object::Integer(42), true, 42, 42},
      {"huge int", Object::Integer(int64_t{1} << 40), true, INT32_MAX,
       1099511627776.0},
      {"double", Object::Real(-2.75), true, -2, -2.75},
      {"digits", Object::String("54321"), true, 54321, 54321},
      {"letters", Object::String("abc"), false, 0, 0},
      {"signed with tail", Object::String(" -7x"), true, -7, -7},
      {"plus sign", Object::String("+7"), true, 7, 7},
      {"two minus signs", Object::String("--5"), false, 0, 0},
      {"plus then minus", Object::String("+-5"), false, 0, 0},
      {"two signs of a decimal", Object::String("-+2.5"), false, 0, 0},
      {"decimal", Object::String("1.5"), true, 1, 1.5},
      {"too large", Object::String("1e400"), true, 1, HUGE_VAL},
      {"too small", Object::String("-1e-400"), true, -1, 0},
      {"yes", Object::String("YES"), true, 0, 0},
      {"zeros", Object::String("000"), false, 0, 0},
      {"data", Object::Data({1, 2}), false, 0, 0},
  };
  for (const auto& c : cases) {
    CocoaSettings::removeObjectForKey(c.name);
    // A null value is not stored, so the getters meet an absent key.
    if (c.value)
      CocoaSettings::setObject(c.value, c.name);
    EXPECT_EQ(c.as_bool, CocoaSettings::boolForKey(c.name)) << c.name;
    EXPECT_EQ(c.as_int, CocoaSettings::intForKey(c.name)) << c.name;
    EXPECT_EQ(c.as_int, CocoaSettings::integerForKey(c.name)) << c.name;
    EXPECT_DOUBLE_EQ(c.as_double, CocoaSettings::doubleForKey(c.name))
        << c.name;
  }
}

TEST_F(CocoaSettingsTest, ObjectGettersDoNotConvert) {
  CocoaSettings::setInt(5000, "ListeningPort");
  auto value = CocoaSettings::stringForKey("ListeningPort");
  // Must be fatal, as the next check dereferences the pointer.
  ASSERT_NE(nullptr, value);
  EXPECT_EQ(Object::Kind::kInteger, value->kind());
  CocoaSettings::setFloat(0.1f, "f");
  EXPECT_FLOAT_EQ(0.1f, CocoaSettings::floatForKey("f"));
}

TEST_F(CocoaSettingsTest, NumbersIgnoreTheLocale) {
  CocoaSettings::setString("1.5", "decimal");
  // Under a decimal comma, locale-dependent parsing would stop at the point and give 1.
  base::test::ScopedCommaLocale comma;
  if (!comma.active())
    GTEST_SKIP() << "no de_DE locale could be compiled";
  EXPECT_DOUBLE_EQ(1.5, CocoaSettings::doubleForKey("decimal"));
}

}  // namespace
