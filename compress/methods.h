// The compression methods an archive can name: one descriptor per method index, read by every
// place that turns an index, an ID or a name into a method.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "compress/archive_format.h"
#include "compress/common/encode_stream.h"
#include "compress/common/events.h"
#include "compress/common/frame.h"

namespace presetup {

// How an encoder may work; the output bytes never depend on it.
struct TEncodeOptions {
  // Worker threads of an encoder that parses pieces of its input side by side: 0 one per core,
  // 1 none (all work on the calling thread).
  unsigned Threads = 0;
  // Input bytes an encoder reads at a time, besides the window it keeps (the LH5 encoder reads
  // whole pieces instead).
  size_t ChunkBytes = kEncodeChunkBytes;
};

struct TMethod {
  uint8_t Index;
  const char* ID;    // as an archive header carries it
  const char* Name;  // as people type it, in any case
  // Expands one entry inside a codec frame until destSize bytes exist; null for the stored and
  // custom methods, which do not run in a frame.
  void (*Expand)(TCodecFrame& frame, Longint destSize);
  // Compresses the input of streams into their output; null where the component cannot write
  // the method.
  void (*Encode)(TEncodeStreams& streams, const TEncodeOptions& options);
};

// Every method, by index.
std::span<const TMethod> Methods();
// The method of an index, ID or name (in any case), or null.
const TMethod* MethodOfIndex(uint8_t index);
const TMethod* MethodOfID(const std::string& id);
const TMethod* MethodOfName(const std::string& name);
// The ID of an index as listings show it, "#N" for an index no method has.
std::string MethodLabel(uint8_t index);

// RunCodec: runs the method of MethodIndex in a fresh frame and sets Checksum to the sum of the
// bytes it produced; a method without Expand produces nothing. When the method raises, bytes
// still buffered are dropped. Returns the whole bytes of the data that the method left behind
// its last code, which nothing decodes.
//
// Strict: a method may not read beyond the data (EDamagedArchive). One that runs out of data is
// stopped as soon as it has read more than TCodecFrame::kPastEndSlack bytes beyond it, so that a
// few damaged bytes cannot make it write gigabytes; when it ends, it must have used no bit from
// beyond the data. A method whose code has no end of its own (RLE) stops at DestSize bytes.
// Without it, missing data reads as zero bits and RLE decodes all of its data.
int64_t RunCodec(TStream& Dest, TStream& Source, Longint SourceSize, Longint DestSize,
                 uint8_t MethodIndex, Longint& Checksum, bool Keyed, Longint Key,
                 const TShowProgressEvent& ProgressHandler, bool Strict = false);

// Appends the compressed form of data for a method that has an encoder (1, 2 or 4).
void EncodeMethod(uint8_t methodIndex, const uint8_t* data, size_t size, std::vector<uint8_t>& out,
                  const TEncodeOptions& options = {});
// The same, reading the input from streams and handing the code to them as it is produced.
void EncodeMethod(uint8_t methodIndex, TEncodeStreams& streams, const TEncodeOptions& options = {});

}  // namespace presetup
