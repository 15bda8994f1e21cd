// Helpers of this library's tests (included by *_test.cpp only): a private
// world where the report macros run in this process as in sheetapp, with
// the workbook logger's install folder, the stand-in data server (demo
// fixture, Bookkit's jobs, job 17's tasks mailed to destination 5) and the
// installed macro folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bookforge/class_registration.hpp"
#include "bookkit/test_support.hpp"
#include "reportmacros/macro_folder.hpp"
#include "reportmacros/report_macros.hpp"
#include "spreadsheet/macros.hpp"

namespace reportmacros::testing {

inline constexpr std::string_view kMailedJob = R"sql(
UPDATE RG_TASKLIST SET DESTINATIONID = 5 WHERE ID IN (1701, 1702);
)sql";

class MacroWorld {
public:
  MacroWorld() : fixture_(std::string(bookkit::testing::kJobs) + std::string(kMailedJob)), server_(Options(fixture_)) {
    // As sheetapp does at start.
    RegisterReportMacros();
    bookforge::RegisterClasses();
    InstallMacroFolder(Install());
    std::filesystem::create_directories(Reports());
    // The log names the active workbook: the report, not the world's own.
    App()->Workbooks()->Item(1)->Close(false);
    spreadsheet::SetDisplaySink([this](const std::string& path) { displayed_.push_back(path); });
  }
  ~MacroWorld() { spreadsheet::SetDisplaySink(nullptr); }
  MacroWorld(const MacroWorld&) = delete;
  MacroWorld& operator=(const MacroWorld&) = delete;

  const spreadsheet::ApplicationPtr& App() const { return log_.App(); }
  std::filesystem::path Folder() const { return log_.Folder(); }
  std::filesystem::path Install() const { return log_.Folder() / "install"; }
  std::filesystem::path Reports() const { return log_.Folder() / "reports"; }
  std::filesystem::path MacroFile(std::string_view name) const {
    return Install() / "SystemMacros" / std::string(name);
  }
  uint16_t Port() const { return server_.Port(); }
  std::string PortText() const { return std::to_string(server_.Port()); }
  std::vector<std::string> Requests() { return server_.server().Requests(); }
  std::vector<std::string> LogLines() const { return log_.LogLines(); }
  const std::vector<std::string>& Displayed() const { return displayed_; }

  // The status messages the macros wrote, in order.
  std::vector<std::string> StatusMessages() {
    std::vector<std::string> messages;
    for (const std::string& request : Requests()) {
      if (request.find("status.update_status") == std::string::npos) continue;
      const std::string key = "<ARG Value=\"";
      const size_t name = request.find("Name=\"message\"");
      const size_t start = request.rfind(key, name);
      if (name == std::string::npos || start == std::string::npos) continue;
      messages.push_back(request.substr(start + key.size(), request.find('"', start + key.size()) - start - key.size()));
    }
    return messages;
  }

private:
  static dataserver::ServerOptions Options(const storekit::testing::FixtureScript& fixture) {
    dataserver::ServerOptions options = fixture.Options();
    options.loginFailureDelay = std::chrono::milliseconds(0);
    return options;
  }

  bookkit::testing::LogWorld log_;
  storekit::testing::FixtureScript fixture_;
  dataserver::testing::TestServer server_;
  std::vector<std::string> displayed_;
};

}  // namespace reportmacros::testing
