#include "payload/payload_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/stub_fixture.h"

namespace presetup {
namespace {

using testing::AssembleInstaller;
using testing::QuillboxStrings;

TPayloadTrailer Trailer(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  TPayloadTrailer t;
  t.Bytes[0] = b0;
  t.Bytes[1] = b1;
  t.Bytes[2] = b2;
  t.Bytes[3] = b3;
  return t;
}

TEST(PayloadLayout, TrailerLocatesThePayload) {
  EXPECT_EQ(Trailer(0x49, 0x49, 0x06, 0xDE).PayloadOffset(), 187616u);
  EXPECT_EQ(Trailer(0x05, 0x00, 0x0C, 0xDE).PayloadOffset(), 62u);  // remainder of 10 or more
  EXPECT_EQ(Trailer(0xFF, 0xFF, 0xFF, 0xDE).PayloadOffset(), 655605u);
  EXPECT_TRUE(Trailer(0, 0, 0, 0xDE).MarkerValid());
  EXPECT_FALSE(Trailer(0x49, 0x49, 0x06, 0xDF).MarkerValid());

  const struct {
    uint32_t offset;
    uint8_t b0, b1, b2;
  } cases[] = {{187616, 0x49, 0x49, 0x06},
               {0, 0, 0, 0},
               {655359, 0xFF, 0xFF, 9},
               {655360, 0xFF, 0xFF, 10},
               {655605, 0xFF, 0xFF, 255}};
  for (const auto& c : cases) {
    TPayloadTrailer t;
    ASSERT_TRUE(EncodeTrailer(c.offset, t)) << c.offset;
    EXPECT_EQ(t.Bytes[0], c.b0);
    EXPECT_EQ(t.Bytes[1], c.b1);
    EXPECT_EQ(t.Bytes[2], c.b2);
    EXPECT_EQ(t.Bytes[3], kTrailerMarker);
  }
  for (uint32_t offset = 0; offset <= kMaxPayloadOffset; offset += 997) {
    TPayloadTrailer t;
    ASSERT_TRUE(EncodeTrailer(offset, t));
    EXPECT_EQ(t.PayloadOffset(), offset);
  }
  TPayloadTrailer t;
  EXPECT_FALSE(EncodeTrailer(655606, t));
}

TEST(PayloadLayout, StringsOfTheExamplePackage) {
  std::vector<uint8_t> file =
      AssembleInstaller(187616, QuillboxStrings("619359", "250450"), {1, 2, 3}, {4, 5});
  TMemoryStream stream(file);
  TPayloadTrailer trailer;
  ASSERT_TRUE(ReadTrailer(stream, trailer));
  EXPECT_EQ(trailer.PayloadOffset(), 187616u);
  TPayloadStringTable table = ReadPayloadStrings(stream, trailer.PayloadOffset());
  EXPECT_TRUE(table.Complete);
  EXPECT_EQ(table.Strings, QuillboxStrings("619359", "250450"));
  EXPECT_EQ(table.DataStart, 187964);  // strings at 187,617 to 187,963
}

TEST(PayloadLayout, StringsOfEveryLengthAndAFileEndingInsideThem) {
  TPayloadStrings strings = QuillboxStrings("1", "2");
  strings[6] = "";
  strings[7] = std::string(255, '\xE9');
  std::vector<uint8_t> file = AssembleInstaller(20, strings, {}, {});
  file[20] = 0x77;  // the separator is never looked at
  TMemoryStream whole(file);
  TPayloadStringTable table = ReadPayloadStrings(whole, 20);
  EXPECT_TRUE(table.Complete);
  EXPECT_EQ(table.Strings, strings);

  // Cut inside string 4: it keeps what arrived, the rest stay empty.
  size_t cut = 20 + 1 + 8 + 73 + 53 + 1 + 5;
  TMemoryStream shortFile(std::vector<uint8_t>(file.begin(), file.begin() + cut));
  table = ReadPayloadStrings(shortFile, 20);
  EXPECT_FALSE(table.Complete);
  EXPECT_EQ(table.Strings[3], strings[3]);
  EXPECT_EQ(table.Strings[4], "Start");
  EXPECT_EQ(table.Strings[5], "");
  EXPECT_EQ(table.DataStart, static_cast<int64_t>(cut));

  TMemoryStream tiny(std::vector<uint8_t>{0xDE, 0xDE, 0xDE});
  TPayloadTrailer trailer;
  EXPECT_FALSE(ReadTrailer(tiny, trailer));
}

TEST(PayloadLayout, TheSampleTextsFileHoldsTheExampleStrings) {
  std::ifstream in(std::string(PRESETUP_SOURCE_DIR) + "/examples/texts", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  TInstallerTexts texts = ParseTextsFile(text.str());
  TPayloadStrings example = QuillboxStrings("", "");
  for (int slot = 1; slot <= 8; ++slot) EXPECT_EQ(texts[slot], example[slot]) << slot;
}

TEST(PayloadLayout, TextsFileSyntax) {
  std::string all;
  for (const TTextKey& k : kTextKeys)
    all += std::string(k.Key) + "=v" + std::to_string(k.Slot) + "\n";
  // Byte-order mark, CRLF, comments, blank lines, spaces around the key, "=" and spaces in values.
  TInstallerTexts texts = ParseTextsFile("\xEF\xBB\xBF# comment\r\n\r\n  label =  a=b \r\n" +
                                         all.substr(all.find("win16")) +
                                         "cancel_caption=Abbruch "
                                         "\xC3\xA9\xE2\x82\xAC\n");
  EXPECT_EQ(texts[2], "  a=b ");
  EXPECT_EQ(texts[1], "Abbruch \xE9\x80");  // é and the euro sign in Windows-1252
  EXPECT_EQ(texts[8], "v8");

  const struct {
    std::string file;
    const char* error;
  } bad[] = {
      {all + "colour=red\n", "unknown key \"colour\""},
      {all + "label=again\n", "\"label\" is given twice"},
      {all.substr(0, all.find("caption=v8")), "\"caption\" is missing"},
      {all + "just words\n", "line 9: expected key=value"},
      {"label=\xE2\x86\x92\n" + all.substr(all.find("win16")), "cannot represent"},
      {"label=\xC3\n", "UTF-8"},
      {"label=" + std::string(256, 'x') + "\n", "256 bytes long"},
  };
  for (const auto& b : bad) {
    try {
      ParseTextsFile(b.file);
      ADD_FAILURE() << "accepted: " << b.error;
    } catch (const EPayloadError& e) {
      EXPECT_NE(e.Message.find(b.error), std::string::npos) << e.Message;
    }
  }
  std::string exact = "label=" + std::string(255, 'x') + "\n" + all.substr(all.find("win16"));
  exact += "cancel_caption=c\n";
  EXPECT_EQ(ParseTextsFile(exact)[2].size(), 255u);
}

TEST(PayloadLayout, TextsFileRoundTripsAndRefusesLineBreaks) {
  TInstallerTexts texts;
  for (int slot = 1; slot <= 8; ++slot)
    texts[slot] = "Text \x80\xFC\\ " + std::to_string(slot) + " ";
  texts[4] = "";
  EXPECT_EQ(ParseTextsFile(FormatTextsFile(texts)), texts);
  texts[3] = "two\nlines";
  EXPECT_THROW(FormatTextsFile(texts), EPayloadError);
}

TInstallerLayout Layout(const std::vector<uint8_t>& bytes) {
  TMemoryStream stream(bytes);
  return ReadInstallerLayout(stream);
}

TEST(PayloadLayout, WrittenPayloadReadsBack) {
  TInstallerTexts texts;
  TPayloadStrings example = QuillboxStrings("", "");
  for (int slot = 1; slot <= 8; ++slot) texts[slot] = example[slot];
  std::vector<uint8_t> stub(187616, 'x'), setup(300, 0x11), data(70, 0x22);
  TMemoryStream out(stub), setupStream(setup), dataStream(data);
  out.Seek(0, TSeekOrigin::soEnd);
  WritePayload(out, 187616, texts, setupStream, 300, dataStream, 70);
  // The writer and the hand-assembled layout agree byte for byte, but for the zeros in front of
  // the setup size that end the file on a multiple of 8 for signing.
  const size_t unaligned =
      AssembleInstaller(187616, QuillboxStrings("300", "70"), setup, data).size();
  const size_t padding = (8 - unaligned % 8) % 8;
  ASSERT_GT(padding, 0u) << "the case needs alignment";
  std::vector<uint8_t> expected = AssembleInstaller(
      187616, QuillboxStrings(std::string(padding, '0') + "300", "70"), setup, data);
  EXPECT_EQ(out.Data(), expected);
  EXPECT_EQ(out.Data().size() % 8, 0u);

  TInstallerLayout layout = Layout(out.Data());
  EXPECT_EQ(layout.Problem(), "");
  EXPECT_EQ(layout.PayloadOffset, 187616u);
  EXPECT_EQ(layout.Separator, 0);
  // 10 length bytes, 330 bytes of text and sizes, the zeros
  EXPECT_EQ(layout.SetupStart, 187616 + 1 + 10 + 325 + 3 + 2 + static_cast<int64_t>(padding));
  EXPECT_EQ(layout.SetupSize, 300);
  EXPECT_EQ(layout.DataStart, layout.SetupStart + 300);
  EXPECT_EQ(layout.PayloadEnd, layout.FileSize - 4);
  TMemoryStream file(out.Data());
  EXPECT_TRUE(ArchivesEndAtTrailer(file, layout.PayloadEnd));
}

TEST(PayloadLayout, WritingRefusesWhatTheStubCouldNotRead) {
  TInstallerTexts texts;
  TMemoryStream out, none;
  EXPECT_THROW(WritePayload(out, 655606, texts, none, 0, none, 0), EPayloadError);
  EXPECT_THROW(WritePayload(out, 10, texts, none, INT32_MAX, none, 1), EPayloadError);
  texts[5] = std::string(256, 'x');
  EXPECT_THROW(WritePayload(out, 10, texts, none, 0, none, 0), EPayloadError);
  EXPECT_TRUE(out.Data().empty());
  texts[5] = "";
  WritePayload(out, 655605, texts, none, 0, none, 0);
  // Separator, eight empty texts, two sizes "0", trailer: a multiple of 8 without alignment.
  EXPECT_EQ(out.Data().size(), 1u + 8 + 2 + 2 + 2 + 4);
  EXPECT_EQ((655605 + out.Data().size()) % 8, 0u);
}

TEST(PayloadLayout, ProblemsOfDamagedInstallers) {
  std::vector<uint8_t> good = AssembleInstaller(50, QuillboxStrings("3", "2"), {1, 2, 3}, {4, 5});
  EXPECT_EQ(Layout(good).Problem(), "");
  std::vector<uint8_t> marker = good;
  marker.back() = 0xDF;
  std::vector<uint8_t> beyond = good;
  beyond[beyond.size() - 4] = 0xFF;  // payload offset far beyond the file
  const struct {
    std::vector<uint8_t> bytes;
    const char* problem;
  } cases[] = {
      {{0xDE}, "too short"},
      {marker, "marker is 0xDF"},
      {beyond, "lies beyond"},
      {AssembleInstaller(50, QuillboxStrings("3", "x"), {1, 2, 3}, {}), "string 10 is not a size"},
      {AssembleInstaller(50, QuillboxStrings("-3", "0"), {}, {}), "string 9 is not a size"},
      {AssembleInstaller(50, QuillboxStrings("3", "9"), {1, 2, 3}, {4, 5}), "7 bytes past"},
  };
  for (const auto& c : cases)
    EXPECT_NE(Layout(c.bytes).Problem().find(c.problem), std::string::npos)
        << c.problem << ": " << Layout(c.bytes).Problem();
}

// A Windows image header of imageSize bytes whose security directory (PE32 or PE32+) holds the
// given file offset and length.
std::vector<uint8_t> WindowsImage(size_t imageSize, bool pe32Plus) {
  std::vector<uint8_t> image(imageSize, 0);
  image[0] = 'M';
  image[1] = 'Z';
  image[0x3C] = 0x80;  // the PE header at 0x80
  image[0x80] = 'P';
  image[0x81] = 'E';
  const size_t optional = 0x80 + 24;
  const size_t directories = pe32Plus ? 112 : 96;
  image[0x80 + 20] = static_cast<uint8_t>(directories + 16 * 8);  // size of the optional header
  image[optional] = 0x0B;                                         // 0x10B or 0x20B
  image[optional + 1] = pe32Plus ? 0x02 : 0x01;
  image[optional + directories - 4] = 16;  // directory count
  return image;
}

void PointSecurityDirectory(std::vector<uint8_t>& file, bool pe32Plus, uint32_t start,
                            uint32_t length) {
  const size_t entry = 0x80 + 24 + (pe32Plus ? 112 : 96) + 4 * 8;
  for (int i = 0; i < 4; ++i) {
    file[entry + i] = static_cast<uint8_t>(start >> (8 * i));
    file[entry + 4 + i] = static_cast<uint8_t>(length >> (8 * i));
  }
}

TEST(PayloadLayout, SignedInstallerKeepsItsTrailerBeforeTheCertificateTable) {
  const std::vector<uint8_t> certificates(40, 0xC5);
  for (bool pe32Plus : {false, true}) {
    SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
    // As the kit writes it: aligned, so signing appends the table right behind the trailer.
    std::vector<uint8_t> image = WindowsImage(1001, pe32Plus);
    TInstallerTexts texts;
    std::vector<uint8_t> setup(5, 0x11), data(3, 0x22);
    TMemoryStream out(image), setupStream(setup), dataStream(data);
    out.Seek(0, TSeekOrigin::soEnd);
    WritePayload(out, 1001, texts, setupStream, 5, dataStream, 3);
    std::vector<uint8_t> aligned = out.Data();
    // As an unaligned installer looks after signing: zeros up to a multiple of 8, then the table.
    std::vector<uint8_t> padded = image;
    std::vector<uint8_t> tail = AssembleInstaller(0, QuillboxStrings("5", "3"), setup, data);
    padded.insert(padded.end(), tail.begin(), tail.end());  // the image is the stub
    padded.back() = 222;
    padded[padded.size() - 4] = 100;  // 1001 = 100 * 10 + 1
    padded[padded.size() - 2] = 1;
    const size_t unpaddedSize = padded.size();
    padded.resize((padded.size() + 7) / 8 * 8, 0);
    ASSERT_GT(padded.size(), unpaddedSize) << "the case needs padding";

    for (auto* file : {&aligned, &padded}) {
      const bool wasAligned = file == &aligned;
      SCOPED_TRACE(wasAligned ? "aligned" : "padded by the signer");
      const auto tableStart = static_cast<uint32_t>(file->size());
      file->insert(file->end(), certificates.begin(), certificates.end());
      TMemoryStream unsignedFile(*file);
      EXPECT_EQ(CertificateTableStart(unsignedFile), -1);  // no directory yet
      PointSecurityDirectory(*file, pe32Plus, tableStart, 40);
      TMemoryStream signedFile(*file);
      EXPECT_EQ(CertificateTableStart(signedFile), tableStart);
      EXPECT_EQ(TrailerEnd(signedFile), wasAligned ? tableStart : int64_t(unpaddedSize));
      TInstallerLayout layout = Layout(*file);
      EXPECT_EQ(layout.Problem(), "");
      EXPECT_EQ(layout.PayloadOffset, 1001u);
      EXPECT_EQ(layout.CertificateSize, 40);
      EXPECT_EQ(layout.SetupSize, 5);
      EXPECT_EQ(layout.DataSize, 3);

      // The stub taken back out is unsigned again: no directory, checksum (0 here) left alone.
      TMemoryStream stub(std::vector<uint8_t>(file->begin(), file->begin() + 1001));
      ForgetSignature(stub);
      EXPECT_EQ(stub.Data(), image);
    }
  }
}

TEST(PayloadLayout, SecurityDirectoryThatDoesNotEndTheFileIsNoSignature) {
  std::vector<uint8_t> file = WindowsImage(600, false);
  std::vector<uint8_t> tail = AssembleInstaller(0, QuillboxStrings("0", "0"), {}, {});
  file.insert(file.end(), tail.begin(), tail.end());
  file[file.size() - 4] = 60;  // 600 = 60 * 10
  const auto size = static_cast<uint32_t>(file.size());
  const struct { uint32_t start, length; } cases[] = {{size - 8, 4}, {0, 8}, {size - 8, 0}};
  for (const auto& c : cases) {
    PointSecurityDirectory(file, false, c.start, c.length);
    TMemoryStream stream(file);
    EXPECT_EQ(CertificateTableStart(stream), -1) << c.start << "+" << c.length;
    EXPECT_EQ(TrailerEnd(stream), size);
    EXPECT_EQ(Layout(file).Problem(), "");
  }
}

// A crafted signed installer: a 216-byte stub whose optional header claims 224 bytes, so that
// the security directory entry it counts (bytes 216..223) is the payload's separator and string
// 1. Those bytes point at an 8-byte certificate table that ends the file, so the file reads as
// signed; taking the stub out and removing its signature then meets an entry beyond the stub.
std::vector<uint8_t> StubHeadersReachingIntoThePayload() {
  TPayloadStrings strings = QuillboxStrings("1294", "0");
  for (int slot = 2; slot <= 8; ++slot) strings[slot] = "";
  // With the separator (0) and its own length byte (6): offset 0x600, length 8.
  strings[1] = std::string("\0\0\x08\0\0\0", 6);
  std::vector<uint8_t> file = AssembleInstaller(216, strings, std::vector<uint8_t>(1294, 0x11), {});
  std::fill(file.begin(), file.begin() + 216, 0);
  file[0] = 'M';
  file[1] = 'Z';
  file[0x3C] = 0x40;  // the PE header at 0x40, the optional header at 0x58
  file[0x40] = 'P';
  file[0x41] = 'E';
  file[0x40 + 20] = 224;  // size of the optional header
  file[0x58] = 0x0B;      // PE32
  file[0x59] = 0x01;
  file[0x58 + 92] = 16;  // directory count
  file.insert(file.end(), 8, 0xC5);
  return file;
}

TEST(PayloadLayout, StubHeadersReachingIntoThePayloadAreRefused) {
  const std::vector<uint8_t> file = StubHeadersReachingIntoThePayload();
  ASSERT_EQ(file.size(), 0x600u + 8);
  const TInstallerLayout layout = Layout(file);
  EXPECT_NE(layout.Problem().find("past the end of the stub image (216 bytes)"), std::string::npos)
      << layout.Problem();
  // The stub alone, as unpack takes it out: its headers name bytes it does not hold.
  TMemoryStream stub(std::vector<uint8_t>(file.begin(), file.begin() + 216));
  try {
    ForgetSignature(stub);
    ADD_FAILURE() << "the signature of a stub whose headers run past it was removed";
  } catch (const EPayloadError& e) {
    EXPECT_NE(e.Message.find("optional header"), std::string::npos) << e.Message;
  }
  EXPECT_EQ(stub.Data(), std::vector<uint8_t>(file.begin(), file.begin() + 216));
}

void Put(std::vector<uint8_t>& file, size_t at, uint32_t value, int bytes = 4) {
  for (int i = 0; i < bytes; ++i)
    file[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(PayloadLayout, HeadersNamingBytesTheFileDoesNotHoldAreRefused) {
  // A signed installer as the kit writes it and a signer leaves it: a 1001-byte PE32 stub, the
  // payload, 40 bytes of certificates. Each case damages it as a crafted file would.
  std::vector<uint8_t> good = WindowsImage(1001, false);
  {
    TInstallerTexts texts;
    std::vector<uint8_t> setup(5, 0x11), data(3, 0x22);
    TMemoryStream out(good), setupStream(setup), dataStream(data);
    out.Seek(0, TSeekOrigin::soEnd);
    WritePayload(out, 1001, texts, setupStream, 5, dataStream, 3);
    good = out.Data();
    PointSecurityDirectory(good, false, static_cast<uint32_t>(good.size()), 40);
    good.insert(good.end(), 40, 0xC5);
  }
  ASSERT_EQ(Layout(good).Problem(), "");
  ASSERT_EQ(Layout(good).CertificateSize, 40);
  ASSERT_EQ(good.size(), 1072u);
  const auto size = static_cast<uint32_t>(good.size());
  constexpr size_t kPe = 0x80, kSizeOfOptionalHeader = kPe + 20;

  using TEdit = std::function<void(std::vector<uint8_t>&)>;
  const struct {
    const char* what;
    TEdit edit;
    const char* problem;
    bool stubRefused;  // the stub alone cannot have its signature removed either
  } cases[] = {
      {"security directory past the end",
       [&](auto& f) { PointSecurityDirectory(f, false, size - 40, 41); },
       "certificate table of 41 bytes at byte 1032, past the end of the file (1072 bytes)", false},
      {"offset and length that add up to the file size in 32 bits",
       [&](auto& f) { PointSecurityDirectory(f, false, 0xFFFFFFF8u, size + 8); },
       "at byte 4294967288, past the end of the file", false},
      {"certificate table overlapping the headers",
       [&](auto& f) { PointSecurityDirectory(f, false, 0x100, size - 0x100); },
       "the certificate table at byte 256 overlaps the image headers, which end at byte 376",
       false},
      {"certificate table inside the stub, a trailer in front of it",
       [&](auto& f) {
         PointSecurityDirectory(f, false, 600, size - 600);
         std::copy(good.end() - 44, good.end() - 40, f.begin() + 596);
       },
       "the certificate table at byte 600 begins inside the stub image (1001 bytes)", false},
      {"SizeOfOptionalHeader larger than the file",
       [&](auto& f) { Put(f, kSizeOfOptionalHeader, 0xFFFF, 2); },
       "the optional header (65535 bytes at byte 152) runs past the end of the file (1072 bytes)",
       true},
      {"SizeOfOptionalHeader larger than the stub",
       [&](auto& f) { Put(f, kSizeOfOptionalHeader, 870, 2); },
       "the image headers run to byte 1022, past the end of the stub image (1001 bytes)", true},
      {"SizeOfOptionalHeader too small for the directories it counts",
       [&](auto& f) { Put(f, kSizeOfOptionalHeader, 100, 2); },
       "the optional header (100 bytes at byte 152) is too short for the security directory "
       "among the 16 data directories it counts",
       true},
      {"e_lfanew past the end", [&](auto& f) { Put(f, 0x3C, size - 3); },
       "the PE header offset 1069 (at byte 60) lies past the end of the file (1072 bytes)", true},
      {"e_lfanew whose headers wrap around in 32 bits", [&](auto& f) { Put(f, 0x3C, 0xFFFFFFF0u); },
       "the PE header offset 4294967280 (at byte 60) lies past the end", true},
      {"PE header cut short by the end of the file",
       [&](auto& f) {
         Put(f, 0x3C, size - 8);
         Put(f, size - 8, 0x4550);  // "PE\0\0"
       },
       "the PE file header at byte 1064 runs past the end of the file (1072 bytes)", true},
      {"DOS header cut short",
       [&](auto& f) {
         f.assign({'M', 'Z', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 222});
       },
       "ends at byte 20, inside the 64-byte DOS header", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = good;
    c.edit(file);
    const TInstallerLayout layout = Layout(file);
    EXPECT_NE(layout.Problem().find(c.problem), std::string::npos) << layout.Problem();
    // The stub as unpack takes it out: its signature removed within its bytes, or refused.
    std::vector<uint8_t> stubBytes(file.begin(),
                                   file.begin() + std::min<size_t>(1001, file.size()));
    TMemoryStream stub(stubBytes);
    if (c.stubRefused) {
      EXPECT_THROW(ForgetSignature(stub), EPayloadError);
      EXPECT_EQ(stub.Data(), stubBytes);
    } else {
      ForgetSignature(stub);
      std::vector<uint8_t> unsignedStub = stubBytes;
      std::fill_n(unsignedStub.begin() + 0x80 + 24 + 96 + 4 * 8, 8, 0);  // the entry emptied
      EXPECT_EQ(stub.Data(), unsignedStub);
    }
  }
}

TEST(PayloadLayout, TheArchivesEndExactlyWhereTheTrailerBegins) {
  // Written by the writer with every amount of alignment, and signed: only the true end of the
  // archives is accepted, a byte more or less is a size that does not match the file.
  TInstallerTexts texts;
  for (int64_t dataSize = 70; dataSize < 78; ++dataSize) {
    std::vector<uint8_t> image = WindowsImage(1001, false), setup(5, 0x11);
    std::vector<uint8_t> data(static_cast<size_t>(dataSize), 0);  // zeros, like padding
    TMemoryStream out(image), setupStream(setup), dataStream(data);
    out.Seek(0, TSeekOrigin::soEnd);
    WritePayload(out, 1001, texts, setupStream, 5, dataStream, dataSize);
    std::vector<uint8_t> file = out.Data();
    const int64_t end = Layout(file).PayloadEnd;
    for (bool signedFile : {false, true}) {
      if (signedFile) {
        PointSecurityDirectory(file, false, static_cast<uint32_t>(file.size()), 16);
        file.insert(file.end(), 16, 0xC5);
      }
      TMemoryStream stream(file);
      for (int64_t off = -9; off <= 9; ++off)
        EXPECT_EQ(ArchivesEndAtTrailer(stream, end + off), off == 0)
            << dataSize << (signedFile ? " signed " : " ") << off;
    }
  }
}

}  // namespace
}  // namespace presetup
