#include "payload/payload_layout.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "tests/app/stub_fixture.h"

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
  // The writer and the hand-assembled layout agree byte for byte.
  EXPECT_EQ(out.Data(), AssembleInstaller(187616, QuillboxStrings("300", "70"), setup, data));

  TInstallerLayout layout = Layout(out.Data());
  EXPECT_EQ(layout.Problem(), "");
  EXPECT_EQ(layout.PayloadOffset, 187616u);
  EXPECT_EQ(layout.Separator, 0);
  EXPECT_EQ(layout.SetupStart, 187616 + 1 + 10 + 325 + 3 + 2);  // 10 length bytes, 330 text
  EXPECT_EQ(layout.SetupSize, 300);
  EXPECT_EQ(layout.DataStart, layout.SetupStart + 300);
  EXPECT_EQ(layout.PayloadEnd, layout.FileSize - 4);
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
  EXPECT_EQ(out.Data().size(), 1u + 8 + 2 + 2 + 4);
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

}  // namespace
}  // namespace presetup
