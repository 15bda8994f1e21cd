// The status monitor log, written through the real log writer program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "noticedesk/gmsghandler.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

using testing::InFreshThread;

const std::string kIndent(32, ' ');

TEST(DiagnosticLog, EntryCarriesTagSourceAndSeverityWord) {
  const struct {
    int32_t severity;
    // The values 2, 5 and 0 have no word, and their brackets stay but are empty.
    std::string ending;
  } cases[] = {{1, "(Critical)"}, {2, "()"}, {3, "(Information)"}, {4, "(Diagnostic)"}, {5, "()"}, {0, "()"}};
  for (const auto& c : cases) {
    // The line break in the message comes through unchanged, because this function only joins the
    // parts; breaks are taken out later, by the handler.
    EXPECT_EQ(DownloaderLogLine(" x\r\n", "Global", "SaveTempFile", c.severity),
              "(Fetchwrk) x\r\n(Source: Global.SaveTempFile)" + c.ending)
        << c.severity;
  }
}

class DiagnosticLogFile : public ::testing::Test {
protected:
  runtime::testing::TempPrefix prefix_;
};

TEST_F(DiagnosticLogFile, EntriesLandInTheInstallFoldersLogOneLineEach) {
  InFreshThread([] {
    WebMode(true);
    std::filesystem::create_directories(testing::StatusMonitorLog().parent_path());
    // Before any downloader: the first entry sets the handler up itself.
    WriteLog(kIndent + "*Success: Spoolfile saved. C:\\x.tmp", "X", "Global", "SaveTempFile", 2);
    WriteLog("two\r\nlines", "Fetchwork", "CMain", "Start", msghSeverityDiagnostic);
    const auto handler = GetLogHandler();
    // The checks from here on read back what InitLogHandler set during the first WriteLog; the
    // test itself has set nothing on the handler so far.
    EXPECT_EQ(handler->LogSeverity(), msghSeverityInformation);
    EXPECT_TRUE(handler->WriteLogFlag());
    EXPECT_TRUE(handler->SuppressLogCRLF());
    EXPECT_EQ(handler->ApplicationName(), "Nerimo");
    EXPECT_EQ(handler->MaxLogs(), 5);
    EXPECT_EQ(handler->LogBaseName(), "StatusMonitor");
    // The handler is set to Information, and yet the Diagnostic entry above is expected in the
    // file: WriteLog passes the severity on only as a word in the text.
    EXPECT_FALSE(noticedesk::GMsgHandler.IsLoggingDiagnostic());

    // A release lets the next entry apply every setting again.
    handler->LogSeverity(msghSeverityCritical);
    // These values differ from the ones set up, so finding the old ones again after the release
    // proves that the setup ran a second time.
    handler->ApplicationName("Other");
    handler->SuppressLogCRLF(false);
    ReleaseLogHandler();
    WriteLog("after release", "Fetchwork", "Global", "SetConnection", msghSeverityCritical);
    // The release gave up only the module's reference. The thread's handler lives on, and the next
    // entry picks up the same object.
    EXPECT_EQ(GetLogHandler(), handler) << "the thread's one handler";
    EXPECT_EQ(handler->LogSeverity(), msghSeverityInformation);
    EXPECT_EQ(handler->ApplicationName(), "Nerimo");
    EXPECT_TRUE(handler->SuppressLogCRLF());
    testing::EndEngine();
  });

  const std::string text = runtime::testing::ReadFile(testing::StatusMonitorLog());
  const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )";
  const std::regex expected(
      stamp + R"(\(Fetchwrk\) {32}\*Success: Spoolfile saved\. C:\\x\.tmp\(Source: Global\.SaveTempFile\)\(\)\r\n)" +
      stamp + R"(\(Fetchwrk\)two lines\(Source: CMain\.Start\)\(Diagnostic\)\r\n)" + stamp +
      R"(\(Fetchwrk\)after release\(Source: Global\.SetConnection\)\(Critical\)\r\n)");
  // The pattern has to match the whole text, so an extra entry, a missing one or a changed order
  // fails the test. Only the time stamps are left open.
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(DiagnosticLogFile, AReportedErrorIsOneCriticalErrorEventAndOneCriticalLine) {
  InFreshThread([] {
    WebMode(true);
    std::filesystem::create_directories(testing::StatusMonitorLog().parent_path());
    testing::ThenEndEngine([] {
      const auto downloader = std::make_shared<CDownloader>();
      // ReportError raises its event on the downloader set here, so the listener below hears of
      // the error without being passed to the call.
      CGetDownloader::SetDownloader(downloader);
      std::vector<std::string> events;
      downloader->OnCriticalError([&](int32_t number, const std::string& text, const std::string& task) {
        events.push_back(std::to_string(number) + "|" + text + "|" + task);
      });
      runtime::ComError error(53, "SaveTempFile", "File not found");
      // The error is changed in place: its description becomes the full report, while number and
      // source stay as they were. The task id "77" goes to the event but not into the report.
      ReportError(error, "Global", "SaveTempFile", "77");
      const std::string report =
          "Error: 53 - File not found\r\nProject: Fetchwork\r\nModule: Global\r\nRoutine: SaveTempFile";
      EXPECT_EQ(error.Description(), report);
      EXPECT_EQ(error.Number(), 53);
      EXPECT_EQ(error.Source(), "SaveTempFile");
      EXPECT_EQ(events, std::vector<std::string>{"53|" + report + "|77"});

      // Without a downloader only the line is written.
      CGetDownloader::SetDownloader(nullptr);
      runtime::ComError second(5, "x", "second");
      ReportError(second, "CMain", "Start", "");
      // Still the one event of the first report, although the downloader and its listener are
      // alive: it is no longer the one set for the thread.
      EXPECT_EQ(events.size(), 1u);
    });
  });
  std::vector<std::string> critical;
  for (const std::string& entry : testing::LoggedEntries()) {
    // Setup and shutdown may log entries of their own, so only the critical ones are compared.
    if (entry.ends_with("(Critical)")) critical.push_back(entry);
  }
  // The log line carries the short description from before the report was built. Using the changed
  // description would repeat module and routine in the entry.
  EXPECT_EQ(critical, (std::vector<std::string>{"(Fetchwrk)File not found(Source: Global.SaveTempFile)(Critical)",
                                                "(Fetchwrk)second(Source: CMain.Start)(Critical)"}));
}

TEST_F(DiagnosticLogFile, WithoutAWriterProgramWriteLogReturnsAndWritesNothing) {
  // An empty folder in place of the program folder means that no log writer can be found there.
  const std::filesystem::path empty = prefix_.Path() / "no-programs";
  std::filesystem::create_directories(empty);
  ::setenv("NERIMO_BIN_DIR", empty.c_str(), 1);
  InFreshThread([] {
    WebMode(true);
    std::filesystem::create_directories(testing::StatusMonitorLog().parent_path());
    EXPECT_NO_THROW(WriteLog("lost", "Fetchwork", "Global", "SaveTempFile", msghSeverityCritical));
    // The first call goes through the setup without a writer, and this one uses the handler which
    // that setup kept. Both paths have to stay silent.
    EXPECT_NO_THROW(WriteLog("lost too", "Fetchwork", "Global", "SaveTempFile", msghSeverityCritical));
    testing::EndEngine();
  });
  ::unsetenv("NERIMO_BIN_DIR");
  // The folder was made above, so a missing folder is not why there is no file.
  EXPECT_FALSE(std::filesystem::exists(testing::StatusMonitorLog()));
}

}  // namespace
}  // namespace webfetchwork
