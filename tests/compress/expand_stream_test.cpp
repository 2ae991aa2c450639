/*
 * Tests TCompress::ExpandStream by running one expansion over memory streams and mapping the
 * exception class it raises to an Outcome value. A table test pairs key, method, checksum, lock,
 * declared size and a cancelling progress handler with the outcome each should give. Further tests
 * check that a locked entry without a key touches neither stream, that lock 2 unscrambles with the
 * key while lock 1 does not, that custom entries reach OnExpand with their id, and that a short
 * stored source raises EReadError.
 */
#include <gtest/gtest.h>

#include "compress/common/exceptions.h"
#include "compress/rle/rle.h"
#include "compress/tcompress.h"
#include "tests/support/codec_harness.h"

namespace presetup {
namespace {

using testing::Bytes;
using testing::SumOf;

enum class Outcome { Ok, BadChecksum, InvalidKey, Damaged };

// Expands data as an entry declaring destSize bytes (-1: as many as data holds).
Outcome Expand(TCompress& c, const std::vector<uint8_t>& data, uint8_t method, Longint checksum,
               Longint lock, std::vector<uint8_t>* out = nullptr, Longint destSize = -1) {
  TMemoryStream source(data), dest;
  try {
    c.ExpandStream(dest, source, static_cast<Longint>(data.size()),
                   destSize < 0 ? static_cast<Longint>(data.size()) : destSize, checksum, method,
                   "RLE", lock);
  } catch (const EDamagedArchive&) {
    return Outcome::Damaged;
  } catch (const EBadChecksum&) {
    return Outcome::BadChecksum;
  } catch (const EInvalidKey&) {
    // Only the InvalidKey path copies the destination out besides success, so a caller can see
    // what was written before the key was rejected; Damaged and BadChecksum leave out untouched.
    if (out) *out = dest.Data();
    return Outcome::InvalidKey;
  }
  if (out) *out = dest.Data();
  return Outcome::Ok;
}

TEST(ExpandStream, LockAndChecksumRulesRaiseTheClassesCallersCatch) {
  const std::vector<uint8_t> abc = Bytes("abc");  // sums to 294
  // The rows trace the lock rules by numbers: with key 7 a locked entry accepts 294 or 294 + 7 =
  // 301 and rejects 302, and key -294 makes sum plus key wrap to 0, which the row expects to pass.
  const struct {
    const char* what;
    Longint key;
    uint8_t method;
    Longint checksum;
    Longint lock;
    Outcome outcome;
    Longint declared = -1;  // the entry's expanded size; -1: the three bytes it holds
    bool cancel = false;    // the progress handler answers -1
  } cases[] = {
      {"open entry, right sum", 0, 1, 294, 0, Outcome::Ok},
      {"open entry, wrong sum", 0, 1, 295, 0, Outcome::BadChecksum},
      {"negative lock counts as open", 0, 1, 295, -1, Outcome::BadChecksum},
      {"locked without key", 0, 1, 294, 1, Outcome::InvalidKey},
      {"locked, plain sum", 7, 1, 294, 1, Outcome::Ok},
      {"locked, sum plus key", 7, 1, 301, 1, Outcome::Ok},
      {"locked, neither", 7, 1, 302, 1, Outcome::InvalidKey},
      {"sum plus key wraps", -294, 1, 0, 1, Outcome::Ok},
      {"stored is never tested", 0, 0, 12345, 2, Outcome::Ok},
      {"stored declaring more than it holds", 0, 0, 0, 0, Outcome::Damaged, 2000000000},
      {"stored declaring less: the rest is left over", 0, 0, 0, 0, Outcome::Ok, 2},
      {"open entry expanding short, zero bytes would not change the sum", 0, 1, 294, 0,
       Outcome::BadChecksum, 5},
      {"locked entry expanding short: the key may be wrong", 7, 1, 294, 1, Outcome::InvalidKey, 5},
      {"custom without handler declaring nothing", 0, 3, 0, 0, Outcome::Ok, 0},
      {"custom without handler, nonzero sum", 0, 3, 294, 0, Outcome::BadChecksum, 0},
      {"custom without handler declaring bytes", 0, 3, 0, 0, Outcome::BadChecksum},
      {"unknown method declaring nothing", 0, 9, 0, 0, Outcome::Ok, 0},
      {"unknown method, nonzero sum", 0, 9, 294, 0, Outcome::BadChecksum, 0},
      {"unknown method declaring bytes", 0, 5, 294, 0, Outcome::BadChecksum},
      {"unknown method, locked, no key", 0, 9, 294, 1, Outcome::InvalidKey},
      {"unknown method, locked, with a key", 7, 9, 294, 1, Outcome::InvalidKey},
      {"RLE cut short by the progress handler", 0, 1, 294, 0, Outcome::BadChecksum, -1, true},
      {"the same with a zero sum: the size tells", 0, 1, 0, 0, Outcome::BadChecksum, -1, true},
  };
  for (const auto& c : cases) {
    TCompress component;
    component.Key = c.key;
    // Setting percent to -1 is expected to cut the RLE expansion short, so even a zero checksum
    // fails because the written size falls below the declared one.
    if (c.cancel) component.OnShowProgress = [](Longint& percent) { percent = -1; };
    EXPECT_EQ(Expand(component, abc, c.method, c.checksum, c.lock, nullptr, c.declared), c.outcome)
        << c.what;
  }
}

TEST(ExpandStream, LockedEntryWithoutKeyReadsAndWritesNothing) {
  TCompress c;
  TMemoryStream source(Bytes("abc")), dest;
  // Lock 2 with no key set must be rejected before anything is read.
  EXPECT_THROW(c.ExpandStream(dest, source, 3, 3, 294, 1, "RLE", 2), EInvalidKey);
  // Position 0 shows the check came before any read from the source.
  EXPECT_EQ(source.GetPosition(), 0);
  EXPECT_TRUE(dest.Data().empty());
}

TEST(ExpandStream, LockTwoUnscramblesLockOneDoesNot) {
  TCompress c;
  c.Key = 0x01010101;
  // Each byte is XORed with 1, which lock 2 with key 0x01010101 is expected to undo; its checksum
  // is the sum-plus-key form, 294 + 0x01010101.
  std::vector<uint8_t> scrambled = Bytes({'a' ^ 1, 'b' ^ 1, 'c' ^ 1});
  std::vector<uint8_t> out;
  EXPECT_EQ(Expand(c, scrambled, 1, 294 + 0x01010101, 2, &out), Outcome::Ok);
  EXPECT_EQ(out, Bytes("abc"));
  // Lock 1 with the same key passes the bytes through unchanged and accepts the plain sum 294.
  EXPECT_EQ(Expand(c, Bytes("abc"), 1, 294, 1, &out), Outcome::Ok);
  EXPECT_EQ(out, Bytes("abc"));
}

TEST(ExpandStream, CustomEntriesGoToOnExpand) {
  TCompress c;
  std::string seenId;
  c.OnExpand = [&](TStream& dest, TStream& source, Longint sourceSize, Longint destSize,
                   const std::string& id, Longint& checksum) {
    seenId = id;
    std::vector<uint8_t> buf(static_cast<size_t>(sourceSize));
    source.ReadBuffer(buf.data(), sourceSize);
    for (int i = 0; i < destSize; ++i) dest.WriteBuffer(buf.data(), 1);
    // The checksum the handler reports, first byte times destSize, equals the 'z' * 4 passed
    // below, so no BadChecksum is raised.
    checksum = buf[0] * destSize;
  };
  TMemoryStream source(Bytes("z")), dest;
  c.ExpandStream(dest, source, 1, 4, 'z' * 4, kMethodCustom, "XYZ", 0);
  EXPECT_EQ(dest.Data(), Bytes("zzzz"));
  EXPECT_EQ(seenId, "XYZ");
}

TEST(ExpandStream, ShortStoredSourceIsAReadError) {
  TCompress c;
  TMemoryStream source(Bytes("ab")), dest;
  // The entry declares three stored bytes but the source holds two, so the short read surfaces as
  // EReadError rather than EDamagedArchive.
  EXPECT_THROW(c.ExpandStream(dest, source, 3, 3, 0, kMethodStored, "NON", 0), EReadError);
}

}  // namespace
}  // namespace presetup
