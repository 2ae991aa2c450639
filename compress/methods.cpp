#include "compress/methods.h"

#include <algorithm>
#include <iterator>

#include "compress/common/exceptions.h"
#include "compress/lh5/lh5_decoder.h"
#include "compress/lh5/lh5_encoder.h"
#include "compress/lzh/lzh.h"
#include "compress/rle/rle.h"
#include "platform/exceptions.h"
#include "platform/strings.h"

namespace presetup {
namespace {

// The stored and custom entries have neither pointer, so RunCodec produces no output for them and
// EncodeMethod throws. The RLE entry ignores the size because RLE stops on an exhausted source or
// on the frame's OutputEnd.
constexpr TMethod kMethods[] = {
    {kMethodStored, "NON", "non", nullptr, nullptr},
    {kMethodRLE, "RLE", "rle", [](TCodecFrame& frame, Longint) { ExpandRLE(frame); },
     [](TEncodeStreams& streams, const TEncodeOptions& o) { EncodeRLE(streams, o.ChunkBytes); }},
    {kMethodLZH, "LZH", "lzh", ExpandLZH,
     [](TEncodeStreams& streams, const TEncodeOptions& o) {
       // The table always uses the default match search, so of the options only ChunkBytes reaches
       // the LZH encoder.
       EncodeLZH(streams, TLZHMatchSearch{}, o.ChunkBytes);
     }},
    {kMethodCustom, "CUS", "cus", nullptr, nullptr},
    {kMethodLH5, "LH5", "lh5", ExpandLH5,
     [](TEncodeStreams& streams, const TEncodeOptions& o) { EncodeLH5(streams, o.Threads); }},
};

constexpr bool IndexedInOrder() {
  for (size_t i = 0; i < std::size(kMethods); ++i)
    if (kMethods[i].Index != i) return false;
  return true;
}
static_assert(IndexedInOrder(), "each descriptor sits at its method index");

}  // namespace

std::span<const TMethod> Methods() {
  return kMethods;
}

const TMethod* MethodOfIndex(uint8_t index) {
  // Any index past the table's end, 5 or above, has no method.
  return index < std::size(kMethods) ? &kMethods[index] : nullptr;
}

const TMethod* MethodOfID(const std::string& id) {
  for (const TMethod& m : kMethods)
    if (id == m.ID) return &m;
  return nullptr;
}

const TMethod* MethodOfName(const std::string& name) {
  for (const TMethod& m : kMethods)
    if (SameTextAscii(name, m.Name)) return &m;
  return nullptr;
}

std::string MethodLabel(uint8_t index) {
  const TMethod* method = MethodOfIndex(index);
  // An index with no method shows as its number, e.g. 9 gives "#9".
  return method ? std::string(method->ID) : "#" + std::to_string(index);
}

int64_t RunCodec(TStream& Dest, TStream& Source, Longint SourceSize, Longint DestSize,
                 uint8_t MethodIndex, Longint& Checksum, bool Keyed, Longint Key,
                 const TShowProgressEvent& ProgressHandler, bool Strict) {
  // The frame lives for this call only; its buffers go with it on every exit.
  TCodecFrame frame(Dest, Source, SourceSize, Key, Keyed, ProgressHandler);
  // Only strict runs bound the output at DestSize and limit reading past the data; otherwise the
  // frame keeps its own settings.
  if (Strict) {
    frame.PastEndLimit = TCodecFrame::kPastEndSlack;
    frame.OutputEnd = DestSize;
  }
  const TMethod* method = MethodOfIndex(MethodIndex);
  if (method && method->Expand) method->Expand(frame, DestSize);
  Checksum = static_cast<Longint>(frame.OutputChecksum());
  frame.Finish();
  // A strict run that decoded using bits beyond the data fails here, after the frame has finished.
  if (Strict && frame.BitsUsedPastEnd > 0)
    throw EDamagedArchive("the compressed data ends " + std::to_string(frame.BitsUsedPastEnd) +
                          " bits before the entry does");
  // A method that reads bits counts what it left of the data, the few bits of padding in its
  // last byte included; the others leave what the frame has not delivered.
  return std::max<int64_t>(static_cast<int64_t>(frame.BitsLeftUnused / 8), frame.InputLeft());
}

void EncodeMethod(uint8_t methodIndex, TEncodeStreams& streams, const TEncodeOptions& options) {
  const TMethod* method = MethodOfIndex(methodIndex);
  // Index 0 (stored), index 3 (custom) and unknown indexes all end here.
  if (!method || !method->Encode)
    throw Exception("No encoder for method index " + std::to_string(methodIndex));
  method->Encode(streams, options);
}

void EncodeMethod(uint8_t methodIndex, const uint8_t* data, size_t size, std::vector<uint8_t>& out,
                  const TEncodeOptions& options) {
  EncodeInMemory(data, size, out,
                 [&](TEncodeStreams& streams) { EncodeMethod(methodIndex, streams, options); });
}

}  // namespace presetup
