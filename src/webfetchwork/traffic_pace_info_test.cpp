// The report header of kind "X" reports as pace control lines: golden
// texts of whole spool files as the download step converts them, the
// header's cut and the headers that cannot be read, and the block as the
// raw data reader then finds it.
#include "webfetchwork/traffic_pace_info.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "webfetchwork/craw_data.hpp"
#include "webfetchwork/spool_download.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

const std::string kMarker = "_PACE_CONTROL_INFORMATION_";
const std::string kTwentyLineEnds = [] {
  std::string ends;
  for (int i = 0; i < 20; ++i) ends += "\r\n";
  return ends;
}();

std::filesystem::path KindXFolder() { return testing::FixtureFolder() / "kind_x"; }

// The block part of a converted text: what follows the 20 line ends.
std::string Block(const std::string& rows) { return kTwentyLineEnds + kMarker + "\r\n" + rows + kMarker; }

TEST(InsertPaceControlInfo, SpoolFilesMatchTheirGoldenTexts) {
  // two_blocks: the header at the start, two line ends after it, two data
  // blocks after OUTPUT and LOOK rows. header_after_title: a title before
  // the header, data right after one line end, values with TAB, CR, LF and
  // an entity, an element beside PAGE under the root.
  for (const char* name : {"two_blocks", "header_after_title"}) {
    std::string text = runtime::testing::ReadFile(KindXFolder() / (std::string(name) + ".lis"));
    ASSERT_FALSE(text.empty()) << name;
    ASSERT_TRUE(UnixToAscii(text));
    const std::string header = InsertPaceControlInfo(text);
    EXPECT_TRUE(header.starts_with("<REPORT") && header.ends_with("</REPORT>")) << name << ": " << header;
    EXPECT_EQ(text, runtime::testing::ReadFile(KindXFolder() / (std::string(name) + ".golden"))) << name;
  }
}

TEST(InsertPaceControlInfo, AtMostTwoLineEndsAfterTheHeaderGoWithIt) {
  const std::string header = R"(<REPORT><PAGE A="1"/></REPORT>)";
  const std::string rows = "A\t1\r\n";
  const struct {
    std::string after;
    std::string kept;
  } cases[] = {
      {"\r\n\r\nData\r\n", "Data\r\n"},
      {"\r\nData\r\n", "Data\r\n"},
      {"\n\nData\n", "Data\n"},
      {"\r\n\nData", "Data"},
      {"\r\n\r\n\r\nData", "\r\nData"},
      {"Data", "Data"},
      {"", ""},
      {"\r", "\r"},
  };
  for (const auto& c : cases) {
    std::string text = "title\r\n" + header + c.after;
    EXPECT_EQ(InsertPaceControlInfo(text), header);
    EXPECT_EQ(text, c.kept + Block(rows)) << "after: " << ::testing::PrintToString(c.after);
  }
}

TEST(InsertPaceControlInfo, AnUnreadableHeaderLeavesTheTextAsItWas) {
  const char* cases[] = {
      "no header at all\r\n",
      "<REPORT><PAGE A=\"1\"/>\r\nno end",
      "</REPORT> before <REPORT><PAGE/>",
      "<REPORT><PAGE A=\"1\"></REPORT>",
      "<REPORT A=\"1\"></REPORT>\r\ndata",
      "<REPORT><PAGE><DATABLOCK>text</DATABLOCK></PAGE></REPORT>",
      "<REPORTS><PAGE A=\"1\"/></REPORTS>",
  };
  for (const char* c : cases) {
    std::string text = c;
    EXPECT_EQ(InsertPaceControlInfo(text), "") << c;
    EXPECT_EQ(text, c);
  }
  EXPECT_EQ(runtime::testing::ErrorOf([] { ReportXmlToPaceLines("<REPORT"); }), 5);
  EXPECT_EQ(runtime::testing::ErrorOf([] { ReportXmlToPaceLines("<REPORT/>"); }), 5);
}

TEST(ReportXmlToPaceLines, RowsFollowTheHeadersShape) {
  const struct {
    const char* header;
    const char* rows;
  } cases[] = {
      // A data block with two attributes and one child with one attribute.
      {R"(<R><P><DATABLOCK a="1" b="2"><C c="3"/></DATABLOCK></P></R>)", "DataBlock1\t1\t2\t3\t\r\n"},
      {R"(<R><P><DATABLOCK/><DATABLOCK/></P></R>)", "DataBlock1\t\r\nDataBlock2\t\r\n"},
      // PAGE rows come from every PAGE under the root, before all others;
      // the walked element is the root's first child whatever its name.
      {R"(<R><X><LOOK l="1"/></X><PAGE p="2"/><PAGE q="3"><OUTPUT o="4"/></PAGE></R>)", "p\t2\r\nq\t3\r\nl\t1\r\n"},
      // Names compare exactly; nested elements are not walked.
      {R"(<R><PAGE><look a="1"/><OUTPUT><LOOK b="2"/></OUTPUT></PAGE></R>)", ""},
      {R"(<R><PAGE v="a&#9;b&#10;c&#13;d"/></R>)", "v\ta b c d\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReportXmlToPaceLines(c.header), c.rows) << c.header;
}

TEST(InsertPaceControlInfo, TheBlockBuiltIsTheOneTheRawDataReaderReads) {
  const struct {
    const char* output;
    bool raw;
  } cases[] = {
      {R"(<OUTPUT excelformat="0"/>)", true},
      {R"(<OUTPUT tofile="1" excelformat="0"/>)", true},
      {R"(<OUTPUT excelformat="00"/>)", false},
      {R"(<OUTPUT filename="x&#13;&#10;excelformat&#9;0"/>)", false},
      {R"(<OUTPUT filename="x&#13;&#10;excelformat&#9;0&#13;&#10;"/>)", false},
  };
  for (const auto& c : cases) {
    std::string text = std::string("<REPORT><PAGE>") + c.output + "</PAGE></REPORT>\r\nNRM001\t1\r\n";
    ASSERT_NE(InsertPaceControlInfo(text), "") << c.output;
    CRawData raw;
    EXPECT_TRUE(raw.FillPaceInfo(text, 1)) << c.output;
    EXPECT_EQ(raw.IsRawData(), c.raw) << c.output;
  }
}

}  // namespace
}  // namespace webfetchwork
