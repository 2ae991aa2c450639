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
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes the UTF-8 sequence at text[i] into cp and returns its length; 0 when it is not valid
// UTF-8 (a stray or missing continuation byte, an overlong form, a surrogate, beyond U+10FFFF).
size_t DecodeUtf8(const std::string& text, size_t i, uint32_t& cp) {
  const auto b = static_cast<uint8_t>(text[i]);
  size_t len;
  uint32_t least;
  if (b < 0x80) {
    cp = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    cp = b & 0x1F;
    len = 2;
    least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    cp = b & 0x0F;
    len = 3;
    least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    cp = b & 0x07;
    len = 4;
    least = 0x10000;
  } else {
    return 0;
  }
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto cont = static_cast<uint8_t>(text[i + k]);
    if ((cont & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cont & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Appends a character for display: control characters (C0, DEL, C1) and the two common ones
// made visible; raw is its byte when it is one byte long, for the \xNN form.
void AppendShown(std::string& out, uint32_t cp, char raw) {
  if (cp == '\n') {
    out += "\\n";
  } else if (cp == '\t') {
    out += "\\t";
  } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
    char buf[12];
    if (cp < 0x80 || CodePoint(static_cast<uint8_t>(raw)) == cp)
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<uint8_t>(raw));
    else
      std::snprintf(buf, sizeof buf, "\\u%04X", cp);
    out += buf;
  } else {
    AppendUtf8(out, cp);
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
    uint32_t cp;
    const size_t len = DecodeUtf8(text, i, cp);
    if (len == 0) {
      if (badChar) *badChar = "invalid UTF-8 at byte " + std::to_string(i);
      return false;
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
  for (char c : cp1252Text) AppendShown(out, CodePoint(static_cast<uint8_t>(c)), c);
  return out;
}

std::string EscapeHostForDisplay(const std::string& hostText) {
  std::string out;
  for (size_t i = 0; i < hostText.size();) {
    uint32_t cp;
    const size_t len = DecodeUtf8(hostText, i, cp);
    if (len == 0) return EscapeForDisplay(hostText);  // not UTF-8: shown as Windows-1252
    AppendShown(out, cp, hostText[i]);
    i += len;
  }
  return out;
}

}  // namespace presetup
