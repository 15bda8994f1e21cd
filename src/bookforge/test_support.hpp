// Helpers of the workbook services' tests (included by *_test.cpp only): a
// private prefix whose registry names the install folder "C:\App" (on disk
// below the prefix's drive C) with its "Logs" folder and the status monitor
// switches, a running application whose active workbook is "Book1.xlsx",
// and the log's lines read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/registry.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"

namespace bookforge::testing {

inline constexpr const char* kSetupKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo\\Setup";
inline constexpr const char* kStatusSettingsKey = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\StatusMonitor\\Settings";

inline void SetValue(std::string_view key, std::string_view name, std::string_view data) {
  auto store = runtime::RegistryStore::Current();
  store->SetValue(store->CreateKey(key), name, data);
}

inline void RemoveValue(std::string_view key, std::string_view name) {
  auto store = runtime::RegistryStore::Current();
  if (const auto opened = store->OpenKey(key)) store->RemoveValue(*opened, name);
}

// The running application for the object's lifetime, withdrawn afterwards.
class RunningApplication {
public:
  explicit RunningApplication(spreadsheet::ApplicationPtr app = std::make_shared<spreadsheet::Application>())
      : app_(std::move(app)) {
    spreadsheet::SetRunningApplication(app_);
  }
  ~RunningApplication() { spreadsheet::SetRunningApplication(nullptr); }
  RunningApplication(const RunningApplication&) = delete;
  RunningApplication& operator=(const RunningApplication&) = delete;

  const spreadsheet::ApplicationPtr& App() const { return app_; }

private:
  spreadsheet::ApplicationPtr app_;
};

// A new workbook of `app` saved as `name` in `folder`, active.
inline spreadsheet::WorkbookPtr SavedWorkbook(const spreadsheet::ApplicationPtr& app,
                                              const std::filesystem::path& folder, std::string_view name) {
  auto book = app->Workbooks()->Add();
  book->SaveAs((folder / name).string());
  return book;
}

// A private world: install folder "C:\App" with "Logs", logging of every
// level, and a running application with "Book1.xlsx" active.
class LogWorld {
public:
  LogWorld() {
    std::filesystem::create_directories(Install() / "Logs");
    SetValue(kSetupKey, "AppRootFolder", "C:\\App");
    SetValue(kStatusSettingsKey, "Logging", "True");
    SetValue(kStatusSettingsKey, "LogLevel", "3");
    SavedWorkbook(running_.App(), prefix_.Path(), "Book1.xlsx");
  }

  std::filesystem::path Install() const { return prefix_.Path() / "drive_c" / "App"; }
  std::filesystem::path Log() const { return Install() / "Logs" / "StatusMonitor.log"; }
  std::filesystem::path Folder() const { return prefix_.Path(); }
  const spreadsheet::ApplicationPtr& App() const { return running_.App(); }

  // The log's lines without their time stamps ("yyyy-mm-dd hh:mm:ss ").
  std::vector<std::string> LogLines() const {
    const std::string text = runtime::testing::ReadFile(Log());
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      lines.push_back(line.size() >= 20 ? line.substr(20) : line);
      start = end + 2;
    }
    return lines;
  }

private:
  runtime::testing::TempPrefix prefix_;
  RunningApplication running_;
};

}  // namespace bookforge::testing
