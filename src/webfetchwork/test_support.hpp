// Helpers of the engine's tests (included by *_test.cpp only): each test runs
// on a thread of its own (the engine's module data belongs to its thread), in
// the process's private prefix, with a loop on a virtual clock; the engine is
// taken apart before the thread ends, so that nothing logs from a thread
// that is going away.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/clock.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "storekit/cconnection.hpp"
#include "storekit/gdbutil.hpp"
#include "toolbase/cprofile.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/cqueue.hpp"
#include "webfetchwork/global_mod.hpp"

namespace webfetchwork::testing {

using runtime::testing::InFreshThread;

inline std::filesystem::path WebInstallFolder() { return runtime::LocalPath(kWebInstallFolder); }
inline std::filesystem::path StatusMonitorLog() { return WebInstallFolder() / "Logs" / "StatusMonitor.log"; }

// The lines of a file, each without its CR LF.
inline std::vector<std::string> Lines(const std::filesystem::path& path) {
  const std::string text = runtime::testing::ReadFile(path);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The entries of the status monitor log (by default the web build's),
// without their time stamps.
inline std::vector<std::string> LoggedEntries(const std::filesystem::path& log = StatusMonitorLog()) {
  std::vector<std::string> entries;
  for (const std::string& line : Lines(log)) entries.push_back(line.size() > 20 ? line.substr(20) : "");
  return entries;
}
// The desktop build's log while no install folder is registered.
inline std::filesystem::path DesktopLog() { return runtime::LocalPath("\\Logs\\StatusMonitor.log"); }
// The entries that contain `part`.
inline std::vector<std::string> EntriesWith(std::string_view part, const std::filesystem::path& log = DesktopLog()) {
  std::vector<std::string> found;
  for (std::string& entry : LoggedEntries(log)) {
    if (entry.find(part) != std::string::npos) found.push_back(std::move(entry));
  }
  return found;
}

// A connection as the client would name it, with time-outs in seconds.
inline std::shared_ptr<storekit::CConnection> TestConnection(std::string_view host, uint16_t port,
                                                             std::string_view user, std::string_view password,
                                                             std::string_view destPath = "/tmp/d") {
  auto profile = std::make_shared<toolbase::CProfile>();
  profile->Name("Test " + std::string(user));
  profile->RemoteHost(host);
  profile->RemotePort(std::to_string(port));
  profile->uId(user);
  profile->PWD(password);
  profile->ConnectionTimeout("10");
  profile->SendTimeout("15");
  profile->ReceiveTimeout("30");
  return storekit::GDBUtil.CreateSMConnection(profile, destPath, "machine");
}

// Lets go of the thread's downloader, its core and the module's handler.
inline void EndEngine() {
  if (const auto downloader = g_Downloader()) {
    // Queued tasks hold the core; without them the core does not come back.
    downloader->MasterQueue(nullptr);
    if (const auto main = downloader->Main()) {
      if (main->QTimer()) main->ShutdownMain();
      main->DownloaderRef(nullptr);
    }
  }
  g_Downloader().reset();
  ReleaseLogHandler();
  ResetConnectionCache();
  WebMode(false);
  CQueue::ResetWorkbookCount();
}

// A loop on a virtual clock that is also the thread's default clock.
class VirtualTime {
public:
  VirtualTime() : useIt_(clock_) {}
  runtime::VirtualClock& clock() { return clock_; }
  runtime::EventLoop& loop() { return loop_; }
  std::chrono::milliseconds Elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now() - start_);
  }
  // Runs the loop for `d` of virtual time, the timers due at its end included.
  void RunFor(runtime::Clock::Duration d) {
    loop_.run_until([] { return false; }, d);
    while (loop_.run_once()) {
    }
  }

private:
  runtime::VirtualClock clock_;
  runtime::ScopedDefaultClock useIt_;
  runtime::EventLoop loop_{clock_};
  runtime::Clock::TimePoint start_ = clock_.Now();
};

}  // namespace webfetchwork::testing
