// Helpers of this library's tests (included by *_test.cpp only): a private
// prefix whose registry holds an install folder with its Logs folder, the
// status monitor switches and the e-mail settings, and the log's lines read
// back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/registry.hpp"
#include "runtime/testing/registry_values.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace postwire::testing {

inline constexpr const char* kSetupKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo\\Setup";
inline constexpr const char* kMailClientKey = "\\HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail";
inline constexpr const char* kStatusSettingsKey = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\StatusMonitor\\Settings";
inline constexpr const char* kOptionsKey = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\EMailOptions";

using runtime::testing::RemoveValue;
using runtime::testing::SetValue;

// A private world: the install folder with "Logs", logging of every level,
// a default mail application, and e-mail settings for a server on loopback.
class MailWorld {
public:
  MailWorld() {
    std::filesystem::create_directories(Install() / "Logs");
    SetValue(kSetupKey, "AppRootFolder", Install().string());
    SetValue(kStatusSettingsKey, "Logging", "True");
    SetValue(kStatusSettingsKey, "LogLevel", "3");
    SetValue(kMailClientKey, "", "Mail");
    SetValue(kOptionsKey, "SMTP Server", "127.0.0.1");
    SetValue(kOptionsKey, "SMTP Port Number", "25");
    SetValue(kOptionsKey, "Reply Email Address", "reports@example.org");
  }

  std::filesystem::path Install() const { return prefix_.Path() / "install"; }
  std::filesystem::path Log() const { return Install() / "Logs" / "StatusMonitor.log"; }
  std::filesystem::path Folder() const { return prefix_.Path(); }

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

  void UsePort(uint16_t port) const { SetValue(kOptionsKey, "SMTP Port Number", std::to_string(port)); }

private:
  runtime::testing::TempPrefix prefix_;
};

}  // namespace postwire::testing
