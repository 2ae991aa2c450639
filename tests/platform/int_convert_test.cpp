/*
 * Checks that TryStrToInt and StrToInt accept the same texts: leading spaces, an optional sign,
 * then decimal digits or '$' and hex digits, filling the whole text and within the signed 32-bit
 * range.
 */
#include "platform/int_convert.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace presetup {
namespace {

TEST(IntConvert, AcceptsDecimalAndDollarHexWithLeadingSpacesAndSign) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"619359", 619359},
      {" 619359", 619359},
      {"   +42", 42},
      {"-17", -17},
      {"$9735F", 619359},
      {"$9735f", 619359},
      {"-$10", -16},
      {"0", 0},
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"$7FFFFFFF", INT32_MAX},
      {"-$80000000", INT32_MIN},
      {"00000000000000000001", 1},
  };
  for (const auto& c : cases) {
    // 12345 matches no expected value, so a success that leaves value untouched is caught.
    int32_t value = 12345;
    EXPECT_TRUE(TryStrToInt(c.text, value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
  }
}

// Hex must fit the signed range as well: "$80000000" is refused, while "-$80000000" gives
// INT32_MIN. Trailing spaces, tabs, "0x", exponents and doubled signs are refused, and value stays
// as it was.
TEST(IntConvert, RefusesEverythingElse) {
  for (const char* text :
       {"",     "   ",        "619359 ",     "x",         "+",         "-",
        "$",    "$G",         "12a",         "1 2",       "+ 1",       "\t5",
        "0x10", "2147483648", "-2147483649", "$80000000", "$FFFFFFFF", "99999999999999999999",
        "--1",  "1e3"}) {
    int32_t value = 12345;
    EXPECT_FALSE(TryStrToInt(text, value)) << '"' << text << '"';
    EXPECT_EQ(value, 12345) << text;
  }
}

// The failure raises EConvertError, whose Message quotes the offending string.
TEST(IntConvert, ErrorCarriesThePlatformTextWithTheOffendingString) {
  try {
    StrToInt("x");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "'x' ist kein g\xFCltiger Integerwert");
  }
}

}  // namespace
}  // namespace presetup
