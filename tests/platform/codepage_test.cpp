#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace presetup {
namespace {

// Each range of the code page: ASCII, the 0x80-0x9F block (typographic marks, the euro sign and
// the caron letters), the Latin-1 half, and the five bytes the code page leaves undefined.
TEST(Codepage, EveryByteConvertsToUtf8AndBack) {
  const struct {
    unsigned char byte;
    const char* utf8;
  } known[] = {
      {'A', "A"},       {0x80, "\u20AC"}, {0x8A, "\u0160"}, {0x8E, "\u017D"}, {0x9E, "\u017E"},
      {0x9F, "\u0178"}, {0x85, "\u2026"}, {0x99, "\u2122"}, {0xA0, "\u00A0"}, {0xE9, "\u00E9"},
      {0xFF, "\u00FF"}, {0x81, "\u0081"}, {0x9D, "\u009D"},
  };
  for (const auto& k : known)
    EXPECT_EQ(Cp1252ToUtf8(std::string(1, static_cast<char>(k.byte))), k.utf8) << int{k.byte};

  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    std::string back;
    ASSERT_TRUE(Utf8ToCp1252(Cp1252ToUtf8(one), back)) << b;
    EXPECT_EQ(back, one) << b;
  }
}

TEST(Codepage, RefusesWhatTheCodePageCannotHoldAndWhatIsNoUtf8) {
  const struct {
    std::string utf8;
    const char* named;  // a part of the reason
  } refused[] = {
      {"\u65E5\u672C.txt", "U+65E5"},         // CJK
      {"a\U0001F600", "U+1F600"},             // beyond the basic plane
      {"caf\xE9.txt", "invalid UTF-8"},       // a raw Windows-1252 byte
      {"\xC0\xAF", "invalid UTF-8"},          // an overlong '/'
      {"\xE0\x80\xAE", "invalid UTF-8"},      // an overlong '.'
      {"\xED\xA0\x80", "invalid UTF-8"},      // a surrogate
      {"\xF4\x90\x80\x80", "invalid UTF-8"},  // beyond U+10FFFF
      {"\xE2\x82", "invalid UTF-8"},          // cut
  };
  for (const auto& r : refused) {
    std::string out, bad;
    EXPECT_FALSE(Utf8ToCp1252(r.utf8, out, &bad)) << r.utf8;
    EXPECT_NE(bad.find(r.named), std::string::npos) << r.utf8 << ": " << bad;
  }
}

TEST(Codepage, DisplayFormsEscapeControlsAndNeverDoubleEncode) {
  EXPECT_EQ(EscapeForDisplay("caf\xE9\n\x1B\x81"), "caf\u00E9\\n\\x1B\\x81");
  // A host text in UTF-8 is shown as it stands; one that is not is read as Windows-1252.
  EXPECT_EQ(EscapeHostForDisplay("/tmp/\u65E5\u672C/caf\u00E9.txt"),
            "/tmp/\u65E5\u672C/caf\u00E9.txt");
  EXPECT_EQ(EscapeHostForDisplay("a\tb\x7F\u0085"), "a\\tb\\x7F\\u0085");
  EXPECT_EQ(EscapeHostForDisplay("caf\xE9\x80"), "caf\u00E9\u20AC");
}

}  // namespace
}  // namespace presetup
