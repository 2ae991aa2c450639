#include "platform/codepage.h"

#include <cstdint>
#include <cstdio>

namespace presetup {
namespace {

// Code points of 0x80..0x9F; the undefined five keep their C1 value.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t CodePoint(uint8_t b) {
  return (b >= 0x80 && b < 0xA0) ? kHighControls[b - 0x80] : b;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string Cp1252ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendUtf8(out, CodePoint(static_cast<uint8_t>(c)));
  return out;
}

bool Utf8ToCp1252(const std::string& text, std::string& out, std::string* badChar) {
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<uint8_t>(text[i]);
    uint32_t cp;
    size_t len;
    if (b < 0x80) {
      cp = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      len = 4;
    } else {
      if (badChar) *badChar = "invalid UTF-8 at byte " + std::to_string(i);
      return false;
    }
    if (i + len > text.size()) {
      if (badChar) *badChar = "truncated UTF-8 at byte " + std::to_string(i);
      return false;
    }
    for (size_t k = 1; k < len; ++k) {
      auto cont = static_cast<uint8_t>(text[i + k]);
      if ((cont & 0xC0) != 0x80) {
        if (badChar) *badChar = "invalid UTF-8 at byte " + std::to_string(i);
        return false;
      }
      cp = (cp << 6) | (cont & 0x3F);
    }
    int found = -1;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      found = static_cast<int>(cp);
    } else {
      for (int k = 0; k < 32; ++k)
        if (kHighControls[k] == cp) found = 0x80 + k;
    }
    if (found < 0) {
      if (badChar) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "U+%04X", cp);
        badChar->assign(1, '"');
        badChar->append(text, i, len);
        badChar->append("\" (").append(buf).append(")");
      }
      return false;
    }
    out += static_cast<char>(found);
    i += len;
  }
  return true;
}

std::string EscapeForDisplay(const std::string& cp1252Text) {
  std::string out;
  for (char c : cp1252Text) {
    auto b = static_cast<uint8_t>(c);
    uint32_t cp = CodePoint(b);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    } else {
      AppendUtf8(out, cp);
    }
  }
  return out;
}

}  // namespace presetup
