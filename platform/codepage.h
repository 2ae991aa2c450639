// Conversion between the Windows-1252 code page, in which the system keeps its texts, and UTF-8,
// which terminals and windows display. Texts stay Windows-1252 inside; convert only at the edge.
#pragma once

#include <string>

namespace presetup {

// Every byte has a meaning; the five bytes that Windows-1252 leaves undefined map to the C1
// control characters of the same value.
std::string Cp1252ToUtf8(const std::string& text);

// Returns false (and leaves out unspecified) when text is not valid UTF-8 (overlong forms and
// surrogates included) or holds a character
// that Windows-1252 cannot represent; badChar then names the first such character.
bool Utf8ToCp1252(const std::string& text, std::string& out, std::string* badChar = nullptr);

// Display form of a name: converted to UTF-8, with control characters and backslash-escapes
// made visible (\n, \t, \xNN), so that a name cannot move the cursor or forge output lines.
std::string EscapeForDisplay(const std::string& cp1252Text);

// Display form of a host text (a path the user gave, a name converted for the host): valid
// UTF-8 is shown as it stands, with control characters made visible as above; anything else is
// taken for Windows-1252, so that no byte reaches the terminal raw.
std::string EscapeHostForDisplay(const std::string& hostText);

}  // namespace presetup
