#include "payload/payload_layout.h"

#include <climits>
#include <cstdio>
#include <memory>

#include "platform/codepage.h"
#include "platform/int_convert.h"
#include "platform/strings.h"

namespace presetup {

const TTextKey kTextKeys[kTextSlotCount] = {
    {kCancelCaptionSlot, "cancel_caption",
     "caption of the cancel button (a \"&\" marks its accelerator)"},
    {kLabelSlot, "label", "text of the dialog's label at start"},
    {kWin16WarningSlot, "win16_warning",
     "warning when a 16-bit host lacks the 16-bit setup program"},
    {kStartingSlot, "starting", "kept in the payload; not shown"},
    {kExpandErrorSlot, "expand_error", "error when the setup archive cannot be expanded"},
    {kWorkingLabelSlot, "working_label", "text of the label while the stub works"},
    {kLaunchErrorSlot, "launch_error",
     "prefix of the launch error; the error code follows it directly"},
    {kCaptionSlot, "caption", "caption of the dialog window"},
};

bool EncodeTrailer(uint32_t payloadOffset, TPayloadTrailer& trailer) {
  if (payloadOffset > kMaxPayloadOffset) return false;
  uint32_t q = payloadOffset / 10;
  if (q > 65535) q = 65535;  // the remainder byte carries the rest up to 255
  uint32_t r = payloadOffset - q * 10;
  trailer.Bytes[0] = static_cast<uint8_t>(q & 0xFF);
  trailer.Bytes[1] = static_cast<uint8_t>(q >> 8);
  trailer.Bytes[2] = static_cast<uint8_t>(r);
  trailer.Bytes[3] = kTrailerMarker;
  return true;
}

bool ReadTrailer(TStream& file, TPayloadTrailer& trailer) {
  int64_t size = file.GetSize();
  if (size < kTrailerSize) return false;
  file.SetPosition(size - kTrailerSize);
  return file.Read(trailer.Bytes, kTrailerSize) == kTrailerSize;
}

TPayloadStringTable ReadPayloadStrings(TStream& file, uint32_t payloadOffset) {
  TPayloadStringTable table;
  file.SetPosition(int64_t{payloadOffset} + 1);
  for (int slot = 1; slot <= kPayloadStringCount; ++slot) {
    uint8_t length = 0;
    if (file.Read(&length, 1) != 1) {
      table.Complete = false;
      break;
    }
    std::string text(length, '\0');
    int64_t got = length == 0 ? 0 : file.Read(text.data(), length);
    text.resize(static_cast<size_t>(got));
    table.Strings[static_cast<size_t>(slot)] = text;
    if (got != length) {
      table.Complete = false;
      break;
    }
  }
  table.DataStart = file.GetPosition();
  return table;
}

TInstallerTexts ParseTextsFile(const std::string& utf8) {
  TInstallerTexts texts;
  bool seen[kTextSlotCount + 1] = {};
  size_t pos = 0;
  if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;  // a byte-order mark
  int lineNumber = 0;
  while (pos < utf8.size()) {
    size_t end = utf8.find('\n', pos);
    if (end == std::string::npos) end = utf8.size();
    std::string line = utf8.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) throw EPayloadError(where + "expected key=value");
    std::string key = line.substr(first, eq - first);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    const TTextKey* found = nullptr;
    for (const TTextKey& k : kTextKeys)
      if (key == k.Key) found = &k;
    if (!found) throw EPayloadError(where + "unknown key \"" + key + "\"");
    if (seen[found->Slot]) throw EPayloadError(where + "\"" + key + "\" is given twice");
    seen[found->Slot] = true;
    std::string value, bad;
    if (!Utf8ToCp1252(line.substr(eq + 1), value, &bad))
      throw EPayloadError(where + "\"" + key + "\" holds " + bad +
                          ", which Windows-1252 cannot represent");
    if (value.size() > kShortStringMax)
      throw EPayloadError(where + "\"" + key + "\" is " + std::to_string(value.size()) +
                          " bytes long in Windows-1252; at most 255 fit");
    texts[static_cast<size_t>(found->Slot)] = value;
  }
  for (const TTextKey& k : kTextKeys)
    if (!seen[k.Slot]) throw EPayloadError(std::string("the key \"") + k.Key + "\" is missing");
  return texts;
}

std::string FormatTextsFile(const TInstallerTexts& texts) {
  std::string out =
      "# Texts of a presetup installer: key=value, UTF-8. The value is everything after the\n"
      "# first \"=\"; each must fit 255 bytes in Windows-1252.\n";
  for (const TTextKey& k : kTextKeys) {
    const std::string& text = texts[static_cast<size_t>(k.Slot)];
    if (text.find_first_of("\r\n") != std::string::npos)
      throw EPayloadError(std::string("the text \"") + k.Key +
                          "\" holds a line break, which a texts file cannot carry");
    out += std::string("\n# ") + k.Role + "\n" + k.Key + "=" + Cp1252ToUtf8(text) + "\n";
  }
  return out;
}

void WritePayload(TStream& out, int64_t stubSize, const TInstallerTexts& texts, TStream& setup,
                  int64_t setupSize, TStream& data, int64_t dataSize) {
  TPayloadTrailer trailer;
  if (stubSize < 0 || !EncodeTrailer(static_cast<uint32_t>(stubSize), trailer))
    throw EPayloadError("the stub is " + std::to_string(stubSize) +
                        " bytes; the trailer locates a payload only up to " +
                        std::to_string(kMaxPayloadOffset) + " bytes into the file");
  if (setupSize < 0 || dataSize < 0 || setupSize + dataSize > INT32_MAX)
    throw EPayloadError("the archives add up to " + std::to_string(setupSize + dataSize) +
                        " bytes; at most " + std::to_string(INT32_MAX) + " fit the stub's sizes");
  TPayloadStrings strings;
  for (int slot = 1; slot <= kTextSlotCount; ++slot) {
    const std::string& text = texts[static_cast<size_t>(slot)];
    if (text.size() > kShortStringMax)
      throw EPayloadError("text " + std::to_string(slot) + " is " + std::to_string(text.size()) +
                          " bytes long; at most 255 fit");
    strings[static_cast<size_t>(slot)] = text;
  }
  strings[kSetupSizeSlot] = std::to_string(setupSize);
  strings[kDataSizeSlot] = std::to_string(dataSize);

  std::string head(1, '\0');  // the separator
  for (int slot = 1; slot <= kPayloadStringCount; ++slot) {
    const std::string& s = strings[static_cast<size_t>(slot)];
    head += static_cast<char>(s.size());
    head += s;
  }
  out.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
  if (setupSize > 0) out.CopyFrom(setup, setupSize);
  if (dataSize > 0) out.CopyFrom(data, dataSize);
  out.WriteBuffer(trailer.Bytes, kTrailerSize);
}

TInstallerLayout ReadInstallerLayout(TStream& file) {
  TInstallerLayout layout;
  layout.FileSize = file.GetSize();
  layout.HasTrailer = ReadTrailer(file, layout.Trailer);
  if (!layout.HasTrailer || !layout.Trailer.MarkerValid()) return layout;
  layout.PayloadOffset = layout.Trailer.PayloadOffset();
  if (int64_t{layout.PayloadOffset} < layout.FileSize) {
    uint8_t separator = 0;
    file.SetPosition(layout.PayloadOffset);
    if (file.Read(&separator, 1) == 1) layout.Separator = separator;
  }
  layout.Table = ReadPayloadStrings(file, layout.PayloadOffset);
  layout.SizesValid = TryStrToInt(layout.Table.Strings[kSetupSizeSlot], layout.SetupSize) &&
                      TryStrToInt(layout.Table.Strings[kDataSizeSlot], layout.DataSize) &&
                      layout.SetupSize >= 0 && layout.DataSize >= 0;
  layout.SetupStart = layout.Table.DataStart;
  if (layout.SizesValid) {
    layout.DataStart = layout.SetupStart + layout.SetupSize;
    layout.PayloadEnd = layout.DataStart + layout.DataSize;
  }
  return layout;
}

std::string TInstallerLayout::Problem() const {
  if (!HasTrailer) return "the file is too short to hold a trailer";
  if (!Trailer.MarkerValid()) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "no payload: the trailer marker is 0x%02X, not 0x%02X",
                  Trailer.Bytes[3], kTrailerMarker);
    return buf;
  }
  if (int64_t{PayloadOffset} + 1 > FileSize - kTrailerSize)
    return "the payload offset " + std::to_string(PayloadOffset) + " lies beyond the payload";
  if (!Table.Complete || Table.DataStart > FileSize - kTrailerSize)
    return "the ten strings run past the end of the payload";
  for (int slot : {kSetupSizeSlot, kDataSizeSlot}) {
    int32_t value = 0;
    const std::string& text = Table.Strings[static_cast<size_t>(slot)];
    if (!TryStrToInt(text, value) || value < 0)
      return "string " + std::to_string(slot) + " is not a size: \"" + text + "\"";
  }
  if (PayloadEnd > FileSize - kTrailerSize)
    return "the archives run " + std::to_string(PayloadEnd - (FileSize - kTrailerSize)) +
           " bytes past the start of the trailer";
  return "";
}

}  // namespace presetup
