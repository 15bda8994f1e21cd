// Helpers of the engine's tests (included by *_test.cpp only): each test runs
// on a thread of its own (the engine's module data belongs to its thread), in
// the process's private prefix, with a loop on a virtual clock; the engine is
// taken apart before the thread ends, so that nothing logs from a thread
// that is going away.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dataserver/answers.hpp"
#include "dataserver/client.hpp"
#include "dataserver/test_support.hpp"
#include "markupworks/gxmlproc.hpp"
#include "markupworks/transport_errors.hpp"
#include "runtime/clock.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "storekit/cconnection.hpp"
#include "storekit/gdbutil.hpp"
#include "toolbase/gutility.hpp"
#include "toolbase/cprofile.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/cqueue.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/testing/fixture_task_type.hpp"

namespace webfetchwork::testing {

using runtime::testing::InFreshThread;

inline std::filesystem::path WebInstallFolder() { return runtime::LocalPath(kWebInstallFolder); }
inline std::filesystem::path StatusMonitorLog() { return WebInstallFolder() / "Logs" / "StatusMonitor.log"; }
// The tests' SQL scripts, spool files and fixture programs.
inline std::filesystem::path FixtureFolder() {
  return std::filesystem::path(NERIMO_SOURCE_DIR) / "src" / "webfetchwork" / "testing";
}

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

// Runs `body`, then takes the engine apart, also when `body` throws (the
// exception then passes on, to fail the test): a thread that ends still
// holding the downloader takes it apart after the per-thread data its end
// logs through.
template <class F>
void ThenEndEngine(F&& body) {
  try {
    body();
  } catch (...) {
    markupworks::GXMLProc.InitializeSocket();
    EndEngine();
    throw;
  }
  markupworks::GXMLProc.InitializeSocket();
  EndEngine();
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

// The transport's error range on this thread (a second registration is refused: the first stands).
inline void RegisterTransportErrorHandler() {
  try {
    toolbase::GUtility.RegisterErrorHandler(markupworks::GXMLProc.XML_ProcessorErrorHandler(),
                                            markupworks::kTransportErrorBase, markupworks::kTransportErrorSize);
  } catch (...) {
  }
}

// Runs `body(time)` on a fresh thread in virtual time, whose loop waits for the stand-in's answers.
template <class F>
void InEngineThread(F&& body) {
  InFreshThread([&] {
    VirtualTime time;
    time.loop().set_watch_grace(std::chrono::seconds(10));
    RegisterTransportErrorHandler();
    body(time);
  });
}

// The stand-in's demo world and the task services' own rows, with its
// request journal.
inline dataserver::ServerOptions TaskServerOptions() {
  dataserver::ServerOptions options = dataserver::testing::DemoOptions();
  options.scripts.push_back(FixtureFolder() / "tasks_fixture.sql");
  options.journal = true;
  return options;
}

// Sends the log to the web build's status monitor log, read with
// LoggedEntries once the engine thread has ended.
inline void LogToWebFolder() {
  WebMode(true);
  std::filesystem::create_directories(StatusMonitorLog().parent_path());
}
// The entries of the web build's log that contain `part`.
inline std::vector<std::string> WebEntriesWith(std::string_view part) { return EntriesWith(part, StatusMonitorLog()); }

// Runs `body` in InEngineThread, with a downloader that records CriticalError events.
template <class F>
void WithEngineThread(F&& body) {
  InEngineThread([&](VirtualTime&) {
    auto downloader = std::make_shared<CDownloader>();
    CGetDownloader::SetDownloader(downloader);
    std::vector<std::string> events;
    downloader->OnCriticalError(
        [&](int32_t, const std::string& text, const std::string&) { events.push_back(text); });
    ThenEndEngine([&] { body(events); });
  });
}

// The rows of `sql` in the stand-in's database, values joined with "|" and
// NULL as "NULL" (read on a connection of its own).
inline std::vector<std::string> ServerRows(dataserver::testing::TestServer& server, const std::string& sql) {
  dataserver::Client client = server.LoggedIn();
  const auto table = dataserver::answers::ReadDataset(client.Exchange(dataserver::SqlRequest(sql)));
  if (!table) return {"<no dataset>"};
  std::vector<std::string> rows;
  for (const auto& row : table->rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) line += (i > 0 ? "|" : "") + row[i].value_or("NULL");
    rows.push_back(std::move(line));
  }
  return rows;
}

// The requests the stand-in received that contain `part`.
inline std::vector<std::string> RequestsWith(dataserver::testing::TestServer& server, std::string_view part) {
  std::vector<std::string> found;
  for (std::string& request : server.server().Requests()) {
    if (request.find(part) != std::string::npos) found.push_back(std::move(request));
  }
  return found;
}

// The task fixture with the rows of the request tests; `enterprise` turns
// it into an enterprise server's.
inline dataserver::ServerOptions RequestServerOptions(bool enterprise = false) {
  dataserver::ServerOptions options = TaskServerOptions();
  options.scripts.push_back(FixtureFolder() / "requests_fixture.sql");
  if (enterprise) options.scripts.push_back(FixtureFolder() / "enterprise_fixture.sql");
  return options;
}

// A report's 64-bit FNV-1a in hex, as the output server records it.
inline std::string Fnv1a64Hex(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) text[static_cast<size_t>(i)] = kDigits[hash & 15];
  return text;
}

// A logged-in downloader on an engine thread in virtual time, with the
// fixture task types, and what it told its client.
struct RequestClient {
  struct Critical {
    int32_t number;
    std::string text;
  };
  VirtualTime& time;
  std::shared_ptr<CDownloader> downloader;
  std::shared_ptr<storekit::CConnection> connection;
  std::vector<Critical> critical;
  std::vector<std::string> informational;
  std::vector<std::string> displayed;

  // The queued tasks by key.
  std::shared_ptr<ITaskType> Queued(const std::string& key) const {
    return downloader->MasterQueue()->Item(runtime::Variant(key));
  }
  std::vector<std::string> QueuedKeys() const {
    std::vector<std::string> keys;
    for (const auto& task : downloader->MasterQueue()->NewEnum()) keys.push_back(task->Key());
    return keys;
  }
};

// Runs `body` with a RequestClient logged in as demo at `port`, saving files
// in `destPath`; the connection knows whether the server is an enterprise
// server.
template <class F>
void WithRequestClient(uint16_t port, const std::string& destPath, F&& body) {
  InEngineThread([&](VirtualTime& time) {
    RegisterFixtureTaskTypes();
    FixtureRecord() = {};
    RequestClient client{time, std::make_shared<CDownloader>(), nullptr, {}, {}, {}};
    CGetDownloader::SetDownloader(client.downloader);
    client.downloader->OnCriticalError([&](int32_t number, const std::string& text, const std::string&) {
      client.critical.push_back({number, text});
    });
    client.downloader->OnInformationalMsg([&](const std::string& text) { client.informational.push_back(text); });
    client.downloader->OnDisplayFile([&](const std::string& path) { client.displayed.push_back(path); });
    try {
      ThenEndEngine([&] {
        client.connection = TestConnection("127.0.0.1", port, "demo", "demo", destPath);
        if (!client.downloader->Init(client.connection) || !SetConnection(client.connection)) {
          ADD_FAILURE() << "the demo login was refused";
        } else {
          client.connection->InitializeConnectionFeatures();
          body(client);
        }
      });
    } catch (...) {
      UnregisterFixtureTaskTypes();
      throw;
    }
    UnregisterFixtureTaskTypes();
  });
}

}  // namespace webfetchwork::testing
