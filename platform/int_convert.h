// Integer conversion of texts, as the run-time library of the stub's platform does it.
//
// Accepted: leading spaces, an optional "+" or "-", then decimal digits or "$" followed by
// hexadecimal digits of either case, and nothing after them. The value must fit a signed 32-bit
// integer. Anything else (an empty text, spaces only, a stray character, an overflow) is an error.
#pragma once

#include <cstdint>
#include <string>

namespace presetup {

// The platform's text for a failed conversion (Windows-1252); %s stands for the offending text.
constexpr const char* kInvalidIntegerText = "'%s' ist kein g\xFCltiger Integerwert";

// False when text is not a valid integer; value is then left unchanged.
bool TryStrToInt(const std::string& text, int32_t& value);

// The value of text; raises EConvertError with kInvalidIntegerText when it is not valid.
int32_t StrToInt(const std::string& text);

}  // namespace presetup
