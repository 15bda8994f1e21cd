// The set-up of a report task type's end-to-end tests: the data-server
// stand-in on loopback with the tests' own tasks and spool files, the log
// writer, sheetapp's test build running the report macros, in a private
// prefix.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "reportmacros/macro_folder.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/testing/registry_values.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "spreadsheet/remote.hpp"
#include "webfetchwork/class_registration.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork::testing {

// What the engine told its client while a test ran.
struct Engine {
  std::shared_ptr<CDownloader> downloader;
  std::shared_ptr<storekit::CConnection> connection;
  std::vector<std::string> critical;
  std::vector<std::string> informational;
  std::vector<std::string> displayed;
  CMain& Main() const { return *downloader->Main(); }
};

class ReportTaskTest : public ::testing::Test {
protected:
  // The demo world with `scripts` and the spool files of `spool`, both in
  // the fixture folder.
  ReportTaskTest(const std::vector<std::string>& scripts, const std::string& spool) {
    dataserver::ServerOptions options = dataserver::testing::DemoOptions();
    for (const std::string& script : scripts) options.scripts.push_back(FixtureFolder() / script);
    options.spool = FixtureFolder() / spool;
    server_ = std::make_unique<dataserver::testing::TestServer>(options);
    reportmacros::InstallMacroFolder(WebInstallFolder());
    std::filesystem::create_directories(out_);
    std::filesystem::create_directories(dest_);
    ::setenv("NERIMO_SHEETAPP_RUN_LOG", runLog_.c_str(), 1);
  }
  ~ReportTaskTest() override { ::unsetenv("NERIMO_SHEETAPP_RUN_LOG"); }

  // The real task type under test, whatever a fixture registered before.
  virtual void RegisterTaskType() = 0;

  // A logged-in engine of the web build on a thread of its own, in real time
  // (the calls to sheetapp wait in its loop).
  template <class F>
  void WithEngine(F&& body) {
    InFreshThread([&] {
      runtime::EventLoop loop;
      LogToWebFolder();
      RegisterTransportErrorHandler();
      RegisterTaskType();
      spreadsheet::remote::RegisterApplicationClass("sheetapp_testhost");
      Engine engine{std::make_shared<CDownloader>(), nullptr, {}, {}, {}};
      CGetDownloader::SetDownloader(engine.downloader);
      engine.downloader->OnCriticalError(
          [&](int32_t, const std::string& text, const std::string&) { engine.critical.push_back(text); });
      engine.downloader->OnInformationalMsg([&](const std::string& text) { engine.informational.push_back(text); });
      engine.downloader->OnDisplayFile([&](const std::string& path) { engine.displayed.push_back(path); });
      ThenEndEngine([&] {
        engine.connection = TestConnection("127.0.0.1", server_->Port(), "demo", "demo", dest_.string());
        if (!engine.downloader->Init(engine.connection)) {
          ADD_FAILURE() << "the demo login was refused";
        } else {
          engine.connection->InitializeConnectionFeatures();
          engine.downloader->StatusMonitorsActive(-1);
          body(engine);
        }
      });
    });
  }

  std::vector<std::string> Statuses(const std::string& taskId) {
    return ServerRows(*server_,
                      "SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE TASK_ID = " + taskId + " ORDER BY ROWID");
  }

  // The tasks' destination mails (the demo's template 1), through the mail
  // server on `smtpPort` of this machine.
  void MailTasks(const std::string& taskIds, const std::string& smtpPort) {
    dataserver::Client client = server_->LoggedIn();
    client.Exchange(dataserver::SqlRequest("UPDATE RG_TASKLIST SET DESTINATIONID = 5 WHERE ID IN (" + taskIds + ")"));
    const std::string options = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\EMailOptions";
    runtime::testing::SetValue("\\HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail", "", "Mail");
    runtime::testing::SetValue(options, "SMTP Server", "127.0.0.1");
    runtime::testing::SetValue(options, "SMTP Port Number", smtpPort);
    runtime::testing::SetValue(options, "Reply Email Address", "reports@example.test");
    runtime::testing::SetValue(options, "Max Email Size", "1000");
  }

  // The run log of sheetapp's test build: one JSON object per macro run.
  std::vector<nlohmann::json> RunLog() const {
    std::vector<nlohmann::json> runs;
    std::ifstream in(runLog_);
    for (std::string line; std::getline(in, line);) runs.push_back(nlohmann::json::parse(line));
    return runs;
  }

  runtime::testing::TempPrefix prefix_;
  std::unique_ptr<dataserver::testing::TestServer> server_;
  std::filesystem::path out_ = prefix_.Path() / "drive_c" / "Out";  // the blocks' C:\Out
  std::filesystem::path dest_ = prefix_.Path() / "dest";
  std::filesystem::path runLog_ = prefix_.Path() / "runs.jsonl";
};

}  // namespace webfetchwork::testing
