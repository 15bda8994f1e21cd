// The spool download against the stand-in over loopback, and the cutting of
// answers as tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dataserver/test_support.hpp"
#include "runtime/com_error.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/local_errors.hpp"
#include "webfetchwork/spool_download.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

using runtime::testing::ReadFile;
using runtime::testing::WriteFile;

using namespace std::string_literals;

// Holds two "]]>" sequences, one right after a further "]", plus a NUL, a 0xFF byte and lone LFs.
// The s suffix builds the string with its full length; from a plain literal it would end at the
// NUL.
const std::string kQuoted = "a]]>b\0c\xff\n]]]>\nend"s;

// Runs a test server on a spool directory made for each test, with tasks that connect to it. The
// files are written before the server is started.
class SpoolDownload : public ::testing::Test {
protected:
  SpoolDownload() {
    const auto spool = prefix_.Path() / "spool";
    std::filesystem::create_directories(spool / "job9");
    WriteFile(spool / "job9" / "x.lis", "line one\nline two\n");
    WriteFile(spool / "job9" / "crlf.lis", "a\r\nb\r\n");
    WriteFile(spool / "job9" / "q\"&<uote.lis", kQuoted);
    WriteFile(spool / "job9" / "map.xml", "<Map><Cell Id=\"1\"/></Map>");
    dataserver::ServerOptions options = testing::TaskServerOptions();
    options.spool = spool;
    // No file of this name is written; the fault entry makes a request for it go unanswered, which
    // the time-out test relies on.
    options.faults = {{dataserver::Fault::NoAnswer, 0, "never.lis"}};
    server_ = std::make_unique<dataserver::testing::TestServer>(options);
  }

  // The kind decides the request's form and whether the answer stays wrapped. A user other than
  // the default is how a test gets a connection that cannot be made.
  std::shared_ptr<CTask> Task(std::string_view kind, std::string_view user = "demo") {
    auto task = std::make_shared<CTask>();
    task->TaskId("77");
    task->ReportKind(kind);
    task->Connection(testing::TestConnection("127.0.0.1", server_->Port(), user, "demo"));
    return task;
  }
  // Needs at least one recorded request, since back() on an empty list is undefined, so call it
  // after a download.
  std::string LastRequest() const { return server_->server().Requests().back(); }

  // Declared before server_, so it is destroyed after it: the server is gone before the directory
  // it serves.
  runtime::testing::TempPrefix prefix_;
  std::unique_ptr<dataserver::testing::TestServer> server_;
};

TEST_F(SpoolDownload, RequestFormsByKind) {
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    // The kind is compared exactly: lower-case "z" gets the same wrapped request as "X", and only
    // "Z" adds the CDATAWrap setting.
    const struct {
      const char* kind;
      const char* request;
    } cases[] = {
        {"X", R"(<QUERY Id="download" Type="SYSTEM"><SET_VALUE Name="File" Value="job9/map.xml"/></QUERY>)"},
        {"z", R"(<QUERY Id="download" Type="SYSTEM"><SET_VALUE Name="File" Value="job9/map.xml"/></QUERY>)"},
        {"Z", R"(<QUERY Id="download" Type="SYSTEM"><SET_VALUE Name="File" Value="job9/map.xml"/>)"
              R"(<SET_VALUE Name="SYSTEM.CDATAWrap" Value="no"/></QUERY>)"},
    };
    for (const auto& c : cases) {
      std::string data;
      EXPECT_EQ(DownloadSpoolFile(*Task(c.kind), "job9/map.xml", data), "") << c.kind;
      EXPECT_EQ(LastRequest(), c.request) << c.kind;
    }
    for (const char* kind : {"Z", "A", "G"}) {
      std::string data;
      EXPECT_EQ(DownloadSpoolFile(*Task(kind), "job9/map.xml", data), "") << kind;
      EXPECT_EQ(data, R"(<RESPONSE><Map><Cell Id="1"/></Map></RESPONSE>)") << "the inner element, kind " << kind;
    }
    EXPECT_TRUE(events.empty());
  });
}

TEST_F(SpoolDownload, WrappedFilesArriveByteExact) {
  const std::filesystem::path dest = prefix_.Path() / "dest";
  std::filesystem::create_directories(dest);
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    const struct {
      const char* name;
      std::string saved;
    } cases[] = {
        {"job9/x.lis", "line one\r\nline two\r\n"},
        {"job9/crlf.lis", "a\r\nb\r\n"},
        {"job9/q\"&<uote.lis", "a]]>b\0c\xff\r\n]]]>\r\nend"s},
    };
    // Each pass saves to the same out.txt. The second text has 6 bytes after one of 20, so bytes
    // left over from the earlier file would show in the comparison.
    for (const auto& c : cases) {
      const auto task = Task("X");
      std::string data;
      ASSERT_EQ(DownloadSpoolFile(*task, c.name, data), "") << c.name;
      // The wrapper must come off before the line ends change: RemoveXML looks for ">\n" to find
      // the end of the opening tag, and UnixToAscii would have made that ">\r\n".
      ASSERT_EQ(RemoveXML(*task, data), "") << c.name;
      ASSERT_TRUE(UnixToAscii(data));
      ASSERT_TRUE(SaveTempFile((dest / "out.txt").string(), data));
      EXPECT_EQ(ReadFile(dest / "out.txt"), c.saved) << c.name;
    }
    // The last request belongs to the last case, the name with a quote, an ampersand and a
    // less-than sign, each of which must arrive escaped.
    EXPECT_NE(LastRequest().find(R"(Value="job9/q&quot;&amp;&lt;uote.lis"/>)"), std::string::npos) << LastRequest();
    EXPECT_TRUE(events.empty());
  });
}

TEST_F(SpoolDownload, FailuresGiveTheirReasons) {
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    // The answer is assigned only once the query has returned, so a query that throws must leave
    // this text as it is.
    std::string data = "kept";
    // In virtual time every pass that waits on the socket costs the loop's
    // grace in real time, and the download's progress timer makes a pass a
    // virtual second: a short time-out keeps that to a few passes.
    const auto task = Task("X");
    task->Connection()->Profile()->ReceiveTimeout("2");
    // This is the error's own description. DownloadSpoolFile puts "Query timed out" in its place
    // for two error numbers only, and this failure has neither.
    EXPECT_EQ(DownloadSpoolFile(*task, "never.lis", data), "Query to server timed out");
    EXPECT_EQ(data, "kept");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].ends_with("Module: Global\r\nRoutine: DownloadSpoolFile")) << events[0];

    // Cleared so that the count below covers this failure alone.
    events.clear();
    const std::string why = DownloadSpoolFile(*Task("X"), "job9/none.lis", data);
    EXPECT_EQ(why, "Velquor Server Error: \r\n'Empty Spool File'");
    EXPECT_TRUE(IsEmptySpoolFile(why));
    EXPECT_EQ(events.size(), 1u);

    // No connection: nothing asked, the empty answer then has no data.
    events.clear();
    std::string empty;
    const size_t before = server_->server().Requests().size();
    // The reason is empty although nothing was fetched, so a caller notices only through the "No
    // data" that RemoveXML gives for the untouched empty string.
    EXPECT_EQ(DownloadSpoolFile(*Task("X", "nobody"), "job9/x.lis", empty), "");
    EXPECT_EQ(server_->server().Requests().size(), before + 1) << "the login only";
    EXPECT_EQ(RemoveXML(*Task("X", "nobody"), empty), "No data");
  });
}

TEST(IsEmptySpoolFile, BareAndWrappedFormsOnly) {
  // The comparison is exact: another letter case or one trailing blank already makes it a
  // different reason.
  const struct {
    std::string_view reason;
    bool empty;
  } cases[] = {
      {"Empty Spool File", true},
      {"Velquor Server Error: \r\n'Empty Spool File'", true},
      {"empty spool file", false},
      {"Velquor Server Error: \r\n'Spool file too large: 9'", false},
      {"Empty Spool File ", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsEmptySpoolFile(c.reason), c.empty) << c.reason;
}

TEST(RemoveXML, CutsTheWrapper) {
  // Each row has the answer, the returned reason and the text left behind. With "<response
  // a></x>\ntext" the first ">\n" is at 15, so the text begins at 17; the last "</" at 12 lies
  // before that and is ignored, which keeps "text". Without any ">\n" or "</" nothing is cut, yet
  // the reason is still empty.
  const struct {
    std::string answer;
    std::string result;
    std::string text;
  } cases[] = {
      {"<RESPONSE Id=\"1\">\n<![CDATA[one\ntwo]]>\n</RESPONSE>", "", "one\ntwo"},
      {"<response x>\n<![CDATA[]]>\n</response>", "No data", ""},
      {"", "No data", ""},
      {"<RESPONSEX>\nabc</RESPONSE>", "False", "<RESPONSEX>\nabc</RESPONSE>"},
      {"<Response a>\nplain text\n</Response>", "", "plain text\n"},
      {"<response a>\n<![CDATA[x]]]><![CDATA[]>y]]>\n</response>", "", "x]]>y"},
      {"<response a>\n<![CDATA[]]]><![CDATA[]>y]]]><![CDATA[]>]]>\n</response>", "", "]]>y]]>"},
      {"<response a>\n<![CDATA[x]]><![CDATA[y", "", "x"},
      {"<response a>no line end", "", "<response a>no line end"},
      {"<response a>\n<![CDATA[open", "", "open"},
      {"<response a>\n<![CDATA[\0\xfe]]></response>"s, "", "\0\xfe"s},
      {"<response ", "", "<response "},
      {"<response a></x>\ntext", "", "text"},
  };
  // One blank task serves all rows, because RemoveXML reads the task only to log a failure.
  CTask task;
  for (const auto& c : cases) {
    std::string text = c.answer;
    EXPECT_EQ(RemoveXML(task, text), c.result) << c.answer;
    EXPECT_EQ(text, c.text) << c.answer;
  }
}

TEST(UnixToAscii, OnlyLoneLineFeedsGetACarriageReturn) {
  // In "\r\n\n\r\r\n" only the second LF is lone, as the byte before it is an LF, so 6 bytes
  // become 7. A CR that no LF follows stays as it is.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"a", "a"},
      {"\n", "\r\n"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"\r\n\n\r\r\n", "\r\n\r\n\r\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"\nlong line one\nlong line two\r\nlong line three\n",
       "\r\nlong line one\r\nlong line two\r\nlong line three\r\n"},
  };
  for (const auto& c : cases) {
    // Widened in place when the string has the room, written anew when not.
    for (const size_t room : {size_t{0}, c.out.size()}) {
      std::string text = c.in;
      // Drops spare capacity so that room 0 can reach the branch that writes a new string. Short
      // texts may still fit the string object's own buffer and be widened in place; the long last
      // row does not.
      text.shrink_to_fit();
      text.reserve(room);
      EXPECT_TRUE(UnixToAscii(text));
      EXPECT_EQ(text, c.out) << "room " << room;
    }
  }
}

// Long texts are counted in runs and moved in blocks: line ends at every
// offset of a run or block, lines shorter and longer than a block's copies,
// CR LF pairs cut by a block's edge, and runs of nothing but line feeds, come
// out as a byte-by-byte conversion does.
TEST(UnixToAscii, LongTextsMatchAByteByByteConversion) {
  std::string mixed;
  for (int i = 0; mixed.size() < 3000; ++i) {
    mixed.append(static_cast<size_t>(i % 7), 'a');
    mixed += i % 3 == 0 ? "\r\n" : "\n";
    if (i % 5 == 0) mixed += '\r';
  }
  std::string lines;
  // Lengths run 0, 37, 74, 10 and so on, without a repeat for 101 lines, so short lines and lines
  // longer than one 32-byte copy follow each other.
  for (int i = 0; lines.size() < 5000; ++i) {
    lines.append(static_cast<size_t>(i * 37 % 101), static_cast<char>('a' + i % 26));
    lines += i % 4 == 0 ? "\r\n" : "\n";
  }
  // The leading LF has no byte before it and shifts the other offsets by one. 600 LFs are more
  // than a byte counter holds, so the count must carry over between runs of 240. With a CR in
  // front, the first LF is already paired and 599 CRs are added.
  for (const std::string& in : {mixed, lines, "\n" + lines + "\n\n", std::string(600, '\n'),
                                "\r" + std::string(600, '\n')}) {
    std::string expected;
    for (size_t at = 0; at < in.size(); ++at) {
      // Looks back in the input, not in the output, so a CR just added is never taken for one that
      // was there.
      if (in[at] == '\n' && (at == 0 || in[at - 1] != '\r')) expected += '\r';
      expected += in[at];
    }
    for (const size_t room : {size_t{0}, expected.size()}) {
      std::string text = in;
      text.shrink_to_fit();
      text.reserve(room);
      EXPECT_TRUE(UnixToAscii(text));
      // Compares inside EXPECT_TRUE so that a failure prints the size and room, not thousands of
      // characters.
      EXPECT_TRUE(text == expected) << in.size() << " bytes, room " << room;
    }
  }
}

TEST(SaveTempFile, ReplacesTheFileOrRaisesLocalErrorSix) {
  runtime::testing::TempPrefix prefix;
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    const std::string file = (prefix.Path() / "f.txt").string();
    ASSERT_TRUE(SaveTempFile(file, "a much longer text"));
    // Shorter than the first text, so a file that was not truncated would still end in the old
    // bytes.
    ASSERT_TRUE(SaveTempFile(file, "short"));
    EXPECT_EQ(ReadFile(file), "short");

    // The directory is never created, so opening the file fails with a path-not-found error, one
    // of the three that SaveTempFile turns into local error 6.
    const std::string missing = (prefix.Path() / "nowhere" / "f.txt").string();
    try {
      SaveTempFile(missing, "x");
      // Reached only when SaveTempFile returns, which would mean the error was swallowed or the
      // file written.
      ADD_FAILURE() << "no error";
    } catch (const runtime::ComError& error) {
      // SaveTempFile rethrows exactly this number; other errors it reports and answers with false.
      EXPECT_EQ(error.Number(), kObjectErrorBase + kLocalErrorOffset + 6);
      EXPECT_EQ(error.Description(), "Cannot save Tempfile.  Path not found: " + missing + ".");
    }
    EXPECT_TRUE(events.empty()) << "raised to the caller, not reported";
  });
}

}  // namespace
}  // namespace webfetchwork
