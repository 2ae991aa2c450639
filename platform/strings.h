// Short strings and string lists.
//
// Texts are byte strings in the Windows-1252 code page. A short string, as archives and payloads
// store it, holds at most 255 bytes.
#pragma once

#include <string>
#include <vector>

namespace presetup {

constexpr size_t kShortStringMax = 255;

using TStrings = std::vector<std::string>;

inline char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

inline std::string UpperCaseAscii(std::string s) {
  for (char& c : s) c = UpperAscii(c);
  return s;
}

// Compares two texts folding the ASCII letters only.
inline bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

}  // namespace presetup
