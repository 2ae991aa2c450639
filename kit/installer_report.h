// What inspect reports of an installer: each blob of its payload summed up with the names of its
// entries, and the whole report as JSON.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "payload/payload_layout.h"
#include "platform/stream.h"

namespace presetup::kit {

struct TBlobArchive {
  int64_t Offset = 0;              // within the blob
  std::string Id;                  // the compression id of its header
  std::vector<std::string> Names;  // of its entries, Windows-1252
};

struct TBlobSummary {
  bool Empty = false;
  bool IsArchive = false;  // begins with an archive header
  std::string FirstBytes;  // the first bytes in hex, when it is no archive
  std::vector<TBlobArchive> Archives;
  int64_t After = 0;   // bytes after the last archive
  std::string Damage;  // why the archives could not be walked to their end, or ""
};

TBlobSummary SummarizeBlob(TStream& blob);

// The report of inspect --json for the installer at path.
nlohmann::ordered_json InspectJson(const std::string& path, TStream& file,
                                   const TInstallerLayout& layout);

}  // namespace presetup::kit
