// Writing archives that the expansion driver reads back exactly.
//
// An entry counts only while the expanded sizes before it add up to less than the archive's
// total size. An empty file placed after the others would therefore never be read, so empty files
// go first; an archive whose files are all empty cannot carry them at all and is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compress/archive_format.h"
#include "compress/common/encode_stream.h"
#include "platform/files.h"
#include "platform/stream.h"

namespace presetup {

struct TArchiveInput {
  std::string Name;        // as stored: a relative path with backslash separators
  std::string SourcePath;  // the file to read (a host path); when empty, Data is the content
  std::vector<uint8_t> Data;
  uint16_t Attributes = faArchive;
  Longint DosDateTime = 0;
};

struct TArchiveOptions {
  uint8_t MethodIndex = kMethodStored;    // 0, 1, 2 or 4
  Longint Key = 0;                        // 0: entries are open
  Longint LockValue = 0;                  // with a key: 1 locks, 2 also scrambles the data
  unsigned Threads = 0;                   // encoder threads: 0 one per core, 1 none
  size_t ChunkBytes = kEncodeChunkBytes;  // input read at a time; the archive never depends on it
};

// Called after each entry is written.
using TArchiveProgress = std::function<void(const TArchiveInput& input, const TEntryHeader& entry)>;

// Writes one archive holding the inputs to out, which must be seekable (entry headers are
// completed once their data is written). Files are read a chunk at a time and their code is
// written as it is produced, so memory does not grow with their size. A method that does not make
// an open entry smaller falls back to storing it: its encoder is stopped as soon as that is
// certain, and the file is read again and copied over the code written so far. Raises Exception
// with a message naming the file for inputs that cannot be carried (too large, a name over 255
// bytes, only empty files) and for a file that changes size while it is read.
void WriteArchive(TStream& out, std::vector<TArchiveInput> inputs, const TArchiveOptions& options,
                  const TArchiveProgress& progress = {});

}  // namespace presetup
