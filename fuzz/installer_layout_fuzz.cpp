// Reads an arbitrary file as an installer the way inspect and unpack do: its layout and what is
// wrong with it, its signature, and the stub taken out with its signature removed. The
// sanitizers check every access; the traps check what the kit relies on once a layout has no
// problem.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "payload/payload_layout.h"
#include "platform/stream.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace presetup;
  TBufferStream file(data, size);
  const TInstallerLayout layout = ReadInstallerLayout(file);
  const std::string problem = layout.Problem();
  TPayloadTrailer trailer;
  ReadTrailer(file, trailer);
  ArchivesEndAtTrailer(file, layout.PayloadEnd);

  // The whole input as a stub image: its signature is removed inside it, or refused.
  TMemoryStream whole(std::vector<uint8_t>(data, data + size));
  try {
    ForgetSignature(whole);
  } catch (const EPayloadError&) {
  }
  Require(whole.Data().size() == size);

  if (!problem.empty()) return 0;
  // A layout without a problem is one unpack copies part by part: all of them inside the file.
  const auto fileSize = static_cast<int64_t>(size);
  Require(layout.TrailerEnd <= fileSize && layout.TrailerEnd >= kTrailerSize);
  Require(layout.CertificateSize == 0 ||
          layout.CertificateStart + layout.CertificateSize == fileSize);
  Require(int64_t{layout.PayloadOffset} < layout.SetupStart);
  Require(layout.SetupSize >= 0 && layout.DataSize >= 0);
  Require(layout.SetupStart + layout.SetupSize == layout.DataStart);
  Require(layout.DataStart + layout.DataSize == layout.PayloadEnd);
  Require(layout.PayloadEnd <= layout.TrailerEnd - kTrailerSize);
  if (layout.CertificateSize == 0) return 0;
  // The stub of a signed installer, as unpack writes it: unsigned, and still its own size.
  TMemoryStream stub(std::vector<uint8_t>(data, data + layout.PayloadOffset));
  ForgetSignature(stub);  // an exception here escapes: a sound layout must not be refused here
  Require(stub.Data().size() == layout.PayloadOffset);
  const TImageHeaders after = ReadImageHeaders(stub);
  Require(after.Problem.empty() && after.SecurityEntry >= 0);
  Require(after.TableOffset == 0 && after.TableSize == 0);
  return 0;
}
