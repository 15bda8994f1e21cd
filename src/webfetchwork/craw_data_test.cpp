// The raw data record: which blocks ask for raw data, and the delivery to
// a text file, the printer and the client's screen with the task's status
// written on the stand-in over loopback.
#include "webfetchwork/craw_data.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/path_mapper.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/itask_type.hpp"
#include "webfetchwork/spool_download.hpp"
#include "webfetchwork/traffic_pace_info.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

namespace fs = std::filesystem;
using runtime::testing::ReadFile;

// Stands once before and once after the rows of a block. It is 26 characters long, a length the
// table below uses to cut the opening marker off.
const std::string kMarker = "_PACE_CONTROL_INFORMATION_";

// A report text as the download step holds it: data, the block, four
// characters after the closing marker.
std::string Report(const std::string& data, const std::string& rows) {
  // The rows bring their own line ends because the closing marker follows them directly: rows of
  // "x\t1\r\n" put that marker at the start of a line, while rows without a final line end would
  // share their last line with it.
  return data + "\r\n" + kMarker + "\r\n" + rows + kMarker + "\r\n";
}

// Checks two separate answers per text: whether a block was found, and whether its excelformat is
// exactly "0". A found block need not ask for raw data, so `filled` true with `raw` false is a
// normal outcome.
TEST(CRawData, WhichBlocksAskForRawData) {
  // Row names match in either case and a value ends at the next TAB, so "ExcelFormat\t0\textra"
  // counts as "0"; "00", " 0" and "0 " do not, as blanks are kept. Of two excelformat rows the
  // later one wins. The substr case drops 26 + 3 = 29 characters, that is "d", its line end and
  // the opening marker, which leaves one marker and so no block.
  const struct {
    std::string text;
    // Kind 3 is refused although its text holds a complete block.
    int32_t kind;
    bool filled;
    bool raw;
  } cases[] = {
      // The block's last row is read too.
      {Report("d", "excelformat\t0\r\n"), 1, true, true},
      {Report("d", "NumIndCols\t2\r\nExcelFormat\t0\textra\r\nfilename\tx\r\n"), 1, true, true},
      {"d\r\n" + kMarker + "\r\nexcelformat\t0\r\n" + kMarker, 1, true, true},
      {Report("d", "excelformat\t0\nfilename\tx\n"), 1, true, true},
      {Report("d", "excelformat\t00\r\nx\t1\r\n"), 1, true, false},
      {Report("d", "excelformat\t 0\r\nx\t1\r\n"), 1, true, false},
      {Report("d", "excelformat\t0 \r\n"), 1, true, false},
      {Report("d", "excelformat\t0\r\nfilename\t\r\n"), 1, true, true},
      {Report("d", "excelformat\t0\r\nexcelformat\t1\r\n"), 1, true, false},
      {Report("d", "excelformat\t1\r\n"), 1, true, false},
      {Report("d", "x\t1\r\n"), 1, true, false},
      // The block is the part between the last two markers.
      {Report("d\r\n" + kMarker + "\r\nexcelformat\t0\r\n", "x\t1\r\n"), 1, true, false},
      {"d" + kMarker + kMarker, 1, true, false},
      {Report("d", "excelformat\t0\r\n"), 2, true, true},
      {Report("d", "sfilename\tx\r\nexcelformat\t0\r\n"), 2, true, true},
      {Report("d", "excelformat\t0\r\n"), 3, false, false},
      {Report("d", "excelformat\t0\r\n").substr(kMarker.size() + 3), 1, false, false},
      {"excelformat\t0\r\n", 1, false, false},
      {"", 1, false, false},
  };
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    for (const auto& c : cases) {
      // A new record per case, so that nothing read from an earlier text can answer for this one.
      CRawData raw;
      EXPECT_EQ(raw.FillPaceInfo(c.text, c.kind), c.filled) << c.text;
      EXPECT_EQ(raw.IsRawData(), c.raw) << c.text;
    }
    // A missing block or an unknown kind is answered with false alone; none of the cases above
    // raises an error report.
    EXPECT_TRUE(events.empty());

    // A row of the kind without a value is reported; the rows before it
    // keep their values, the block still counts as found.
    CRawData raw;
    // The tofile row has no TAB and ends the parsing: the "0" read before it stays and the "1"
    // after it is not taken over.
    EXPECT_TRUE(raw.FillPaceInfo(Report("d", "excelformat\t0\r\ntofile\r\nexcelformat\t1\r\n"), 1));
    EXPECT_TRUE(raw.IsRawData());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find("Routine: ParseTraffic"), std::string::npos) << events[0];
  });
}

TEST(CRawData, TheDemoReportsAskForWhatTheirTasksShow) {
  const fs::path spool = fs::path(NERIMO_SOURCE_DIR) / "tools" / "dataserver" / "demo_spool";
  const struct {
    const char* file;
    // Marks the report that goes through InsertPaceControlInfo before its block is read.
    bool kindX;
    bool raw;
  } cases[] = {{"job1/r101.lis", true, false}, {"job1/r102.lis", false, false}, {"job5/r106.lis", false, true}};
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    for (const auto& c : cases) {
      std::string text = ReadFile(spool / c.file);
      // The conversion comes first, as the check for "\r\nEntityListEnd" below needs CR LF line
      // ends in this same string.
      ASSERT_TRUE(UnixToAscii(text));
      if (c.kindX) {
        EXPECT_NE(InsertPaceControlInfo(text), "") << c.file;
      }
      CRawData raw;
      EXPECT_TRUE(raw.FillPaceInfo(text, 1)) << c.file;
      EXPECT_EQ(raw.IsRawData(), c.raw) << c.file;
      EXPECT_NE(text.find("\r\nEntityListEnd"), std::string::npos) << c.file;
    }
    EXPECT_TRUE(events.empty());
  });
}

class RawDataOutput : public ::testing::Test {
protected:
  // The folders must exist before a delivery: Out() so that kOut is accepted, Elsewhere() so that
  // its refusal cannot come from a missing folder.
  RawDataOutput() {
    fs::create_directories(Dest());
    fs::create_directories(Out());
    fs::create_directories(Elsewhere());
    server_ = std::make_unique<dataserver::testing::TestServer>(testing::TaskServerOptions());
  }

  fs::path Dest() const { return prefix_.Path() / "dest"; }
  static constexpr const char* kOut = "D:\\out";
  // The same folder as kOut in local form. A directory row has to name it as kOut; given in local
  // form it is not accepted and the text file goes to Dest().
  fs::path Out() const { return runtime::LocalPath(kOut); }
  // A folder that exists outside the drives.
  fs::path Elsewhere() const { return prefix_.Path() / "elsewhere"; }
  // The screen gets this path when the file step failed. The tests pass the path without creating
  // the file themselves.
  std::string SpoolPath() const { return (Dest() / "Cells.tmp").string(); }

  // Task 501 of job 50 as the traffic task type holds it.
  std::shared_ptr<ITaskType> Task(testing::RequestClient& client, std::string_view origWord = "Running") {
    auto task = std::make_shared<ITaskType>();
    task->Key("501");
    task->JobId("50");
    // Decides whether "Download complete" is written before the raw data status: "Running" gets
    // it, "Failed" does not.
    task->OrigStatusWord(origWord);
    task->Connection(client.connection);
    auto record = std::make_shared<CTask>();
    EXPECT_TRUE(record->CreateTask("501", *record, client.connection));
    task->Task(record);
    return task;
  }

  std::vector<std::string> Statuses() {
    // Rows come back in the order they were written, so back() is the latest status.
    return testing::ServerRows(*server_,
                               "SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE TASK_ID = 501 ORDER BY rowid");
  }

  static std::string Rows(std::string_view folder, std::string_view fileName, std::string_view flags = "111") {
    // `flags` holds one digit each for file, printer and screen and needs at least three
    // characters: "101" asks for the file and the screen but not the printer.
    return "excelformat\t0\r\ntofile\t" + std::string(1, flags[0]) + "\r\ntoprinter\t" + std::string(1, flags[1]) +
           "\r\ntodisplay\t" + std::string(1, flags[2]) + "\r\ndirectory\t" + std::string(folder) +
           "\r\nfilename\t" + std::string(fileName) + "\r\n";
  }

  // Declared before server_, so it is set up first and outlives the server.
  runtime::testing::TempPrefix prefix_;
  std::unique_ptr<dataserver::testing::TestServer> server_;
};

TEST_F(RawDataOutput, FilePrinterAndScreenAsTheBlockAsks) {
  // The data begins with a blank, a line end and a TAB and ends with an empty line. Delivery
  // strips these at both ends and keeps the TABs and line ends inside.
  const std::string text = Report(" \r\n\tCell\tCalls\r\nNRM001\t1520\r\n\r\n", Rows(kOut, "Cells"));
  testing::WithRequestClient(server_->Port(), Dest().string(), [&](testing::RequestClient& client) {
    runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> windows;
    windows->InstallPrinter("Office");
    const auto task = Task(client);
    CRawData raw;
    ASSERT_TRUE(raw.FillPaceInfo(text, 1));
    ASSERT_TRUE(raw.IsRawData());
    EXPECT_TRUE(raw.DoRawData(*task, Dest().string(), SpoolPath(), text));

    EXPECT_EQ(ReadFile(Out() / "Cells.txt"), "Cell\tCalls\r\nNRM001\t1520");
    ASSERT_EQ(windows->DefaultPrinter().Documents().size(), 1u);
    EXPECT_EQ(windows->DefaultPrinter().Documents()[0], std::vector<std::string>{"Cell\tCalls\r\nNRM001\t1520"});
    // The screen shows the text file just written, not the spool file, because the file step
    // succeeded.
    EXPECT_EQ(client.displayed, std::vector<std::string>{(Out() / "Cells.txt").string()});
    EXPECT_TRUE(client.critical.empty());
  });
  EXPECT_EQ(Statuses(),
            (std::vector<std::string>{"Download complete", "Raw data: ToFile: OK ToPrinter: OK ToScreen: OK"}));
}

// The order of the cases matters. A directory that cannot be used falls back to Dest(), and a name
// already taken there gets a number, so the first five cases give Cells.txt, then Cells_1.txt up
// to Cells_4.txt. An empty name, a dot name or one with a separator fails the file step instead of
// falling back.
TEST_F(RawDataOutput, WhereTheTextFileGoes) {
  // Where "../escape" would land when taken from Dest(), one level up.
  const fs::path outside = prefix_.Path() / "escape.txt";
  const struct {
    std::string directory;
    std::string fileName;
    std::string status;
    fs::path shown;  // empty: the spool file
  } cases[] = {
      {"", "Cells", "Raw data: ToFile: OK ToScreen: OK", Dest() / "Cells.txt"},
      {(prefix_.Path() / "missing").string(), "Cells", "Raw data: ToFile: OK ToScreen: OK", Dest() / "Cells_1.txt"},
      {"C:\\..\\..\\..", "Cells", "Raw data: ToFile: OK ToScreen: OK", Dest() / "Cells_2.txt"},
      {Elsewhere().string(), "Cells", "Raw data: ToFile: OK ToScreen: OK", Dest() / "Cells_3.txt"},
      {Out().string(), "Cells", "Raw data: ToFile: OK ToScreen: OK", Dest() / "Cells_4.txt"},
      {kOut, "Cells.TXT", "Raw data: ToFile: OK ToScreen: OK", Out() / "Cells.TXT"},
      {kOut, "", "Raw data: ToFile: Failed ToScreen: OK", {}},
      {kOut, "../escape", "Raw data: ToFile: Failed ToScreen: OK", {}},
      {kOut, "..\\escape", "Raw data: ToFile: Failed ToScreen: OK", {}},
      {kOut, "a/b", "Raw data: ToFile: Failed ToScreen: OK", {}},
      {kOut, "..", "Raw data: ToFile: Failed ToScreen: OK", {}},
      {kOut, ".", "Raw data: ToFile: Failed ToScreen: OK", {}},
  };
  testing::WithRequestClient(server_->Port(), Dest().string(), [&](testing::RequestClient& client) {
    const auto task = Task(client);
    for (const auto& c : cases) {
      // The client is shared by the cases, so the list is emptied to hold this delivery alone.
      client.displayed.clear();
      const std::string text = Report("data", Rows(c.directory, c.fileName, "101"));
      CRawData raw;
      ASSERT_TRUE(raw.FillPaceInfo(text, 1));
      // True even where the file step fails: the failure is told in the status, not in the answer.
      EXPECT_TRUE(raw.DoRawData(*task, Dest().string(), SpoolPath(), text));
      EXPECT_EQ(Statuses().back(), c.status) << c.directory << " " << c.fileName;
      const fs::path shown = c.shown.empty() ? runtime::LocalPath(SpoolPath()) : c.shown;
      EXPECT_EQ(client.displayed, std::vector<std::string>{shown.string()}) << c.directory << " " << c.fileName;
      if (!c.shown.empty()) {
        EXPECT_EQ(ReadFile(c.shown), "data");
      }
    }
    // A refused file name must not raise a critical message either.
    for (const auto& critical : client.critical) ADD_FAILURE() << critical.text;
  });
  EXPECT_FALSE(fs::exists(outside));
  // Catches a name cut down to its last part and then written to the fallback folder.
  EXPECT_FALSE(fs::exists(Dest() / "escape.txt"));
  EXPECT_TRUE(fs::is_empty(Elsewhere())) << "the server names folders on the drives only";
}

TEST_F(RawDataOutput, UserDefinedRowsAndAFailedTaskAndAMissingPrinter) {
  // The user-defined kind has its own row names: toprint, toscreen, sdirname and sfilename in
  // place of toprinter, todisplay, directory and filename.
  const std::string udr = Report("data", "excelformat\t0\r\ntofile\t1\r\ntoprint\t1\r\ntoscreen\t0\r\nsdirname\t" +
                                             std::string(kOut) + "\r\nsfilename\tTop users\r\n");
  testing::WithRequestClient(server_->Port(), Dest().string(), [&](testing::RequestClient& client) {
    // No printer is installed, so the printer step has nothing to print to and fails.
    runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> windows;
    const auto task = Task(client, "Failed");
    CRawData raw;
    ASSERT_TRUE(raw.FillPaceInfo(udr, 2));
    EXPECT_TRUE(raw.DoRawData(*task, Dest().string(), SpoolPath(), udr));
    EXPECT_EQ(ReadFile(Out() / "Top users.txt"), "data");
    EXPECT_TRUE(client.displayed.empty());
    ASSERT_EQ(client.critical.size(), 1u) << "no printer";
    EXPECT_TRUE(client.critical[0].text.starts_with("Error: 484 - ")) << client.critical[0].text;

    // Never filled: nothing happens.
    CRawData empty;
    EXPECT_FALSE(empty.DoRawData(*task, Dest().string(), SpoolPath(), udr));
  });
  // The single entry also shows that the unfilled record wrote no status. The text ends in a blank
  // because the printer part brings its own separator and no screen part follows.
  EXPECT_EQ(Statuses(), std::vector<std::string>{"Raw data: ToFile: OK ToPrinter: Failed "})
      << "no \"Download complete\" for a task queued as failed";
}

}  // namespace
}  // namespace webfetchwork
