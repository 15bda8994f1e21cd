// The downloader and its global object: login against the stand-in in
// virtual time, the engine's start, the properties and the events.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dataserver/test_support.hpp"
#include "markupworks/gxmlproc.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/com_error.hpp"
#include "runtime/registry.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/ui.hpp"
#include "webfetchwork/class_registration.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/cqueue.hpp"
#include "webfetchwork/frm_timer.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

using namespace std::chrono_literals;
using markupworks::GXMLProc;
using testing::InFreshThread;

// Members are destroyed in reverse order of declaration, so the test server ends before the
// temporary prefix it was started under.
class Downloader : public ::testing::Test {
protected:
  Downloader() {
    dataserver::ServerOptions options = dataserver::testing::DemoOptions();
    options.journal = true;
    server_ = std::make_unique<dataserver::testing::TestServer>(options);
  }

  // Runs `body` on a fresh thread in virtual time, the loop waiting for the
  // stand-in's answers; the log's Logs folder exists in both builds.
  template <class F>
  void OnEngineThread(F&& body) {
    // The global downloader is thread_local, so a fresh thread gives a test an empty slot,
    // whatever an earlier test left in its own.
    InFreshThread([&] {
      testing::VirtualTime time;
      time.loop().set_watch_grace(10s);
      std::filesystem::create_directories(testing::StatusMonitorLog().parent_path());
      std::filesystem::create_directories(runtime::LocalPath("\\Logs"));
      // This has to come before the body, because GetDownloader creates its object by ProgID and
      // finds nothing to create in an unfilled registry.
      RegisterWebFetchworkClasses();
      testing::ThenEndEngine([&] { body(time); });
    });
  }

  // The entries of the desktop build's log (install folder unset).
  static std::vector<std::string> DesktopEntries(std::string_view source) {
    // The source is matched as plain text within the line, so "(Source: CDownloader." collects the
    // entries of several routines, while "(Source: CDownloader.Init)" keeps to one.
    std::vector<std::string> found;
    for (const std::string& line : testing::Lines(runtime::LocalPath("\\Logs\\StatusMonitor.log"))) {
      // The first 20 characters are cut off so that the expected texts can begin at "(Fetchwrk)".
      // A matching line shorter than that would make substr throw out_of_range.
      if (line.find(source) != std::string::npos) found.push_back(line.substr(20));
    }
    return found;
  }

  runtime::testing::TempPrefix prefix_;
  std::unique_ptr<dataserver::testing::TestServer> server_;
};

TEST_F(Downloader, TheGlobalObjectHandsOutOneDownloader) {
  OnEngineThread([&](testing::VirtualTime&) {
    int webCreated = 0;
    // The counting factory stands under the WEB ProgID alone, so webCreated tells which of the two
    // names GetDownloader asked for.
    runtime::RegisterClass("WEBFETCHWORK.CDownloader", [&] {
      ++webCreated;
      return std::make_shared<CDownloader>();
    });
    const auto first = CGetDownloader::GetDownloader();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(webCreated, 0) << "no WEB prefix before WebInit";
    // A second call returns the object in the slot, and comparing the pointers shows that nothing
    // new was made.
    EXPECT_EQ(CGetDownloader::GetDownloader(), first);
    const auto mine = std::make_shared<CDownloader>();
    CGetDownloader::SetDownloader(mine);
    EXPECT_EQ(CGetDownloader::GetDownloader(), mine);

    // With the slot still filled, GetDownloader would return `mine` at once and the count would
    // stay 0; emptying it forces a creation, now under the WEB name.
    CGetDownloader::SetDownloader(nullptr);
    WebMode(true);
    EXPECT_NE(CGetDownloader::GetDownloader(), nullptr);
    EXPECT_EQ(webCreated, 1);
  });
}

TEST_F(Downloader, ARefusedInitReturnsFalseSilently) {
  OnEngineThread([&](testing::VirtualTime&) {
    const auto downloader = CGetDownloader::GetDownloader();
    int events = 0;
    downloader->OnCriticalError([&](int32_t, const std::string&, const std::string&) { ++events; });
    // Before a successful Init there is no run to wait for, so DownloadComplete reads true, while
    // the queue calls raise because they need a queue that does not exist yet.
    EXPECT_TRUE(downloader->NewConnection());
    EXPECT_TRUE(downloader->DownloadComplete());
    runtime::testing::ExpectError(runtime::errObjectNotSet, [&] { downloader->QueueCount(); });
    runtime::testing::ExpectError(runtime::errObjectNotSet, [&] { downloader->ClearQueue(); });

    // The wrong password is the one thing that differs from the login that succeeds in the next
    // test. The refusal comes back as false, and the counter shows that no critical error event
    // goes with it.
    EXPECT_FALSE(downloader->Init(testing::TestConnection("127.0.0.1", server_->Port(), "demo", "wrong")));
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(downloader->NewConnection());
  });
  // The filter names Init's own source, so the entry written at the downloader's end is left out.
  // A Start entry with no End after it shows that Init left at the refused login.
  EXPECT_EQ(DesktopEntries("(Source: CDownloader.Init)"),
            std::vector<std::string>{"(Fetchwrk)                                *CDownloader.Init Start"
                                     "(Source: CDownloader.Init)(Diagnostic)"});
}

TEST_F(Downloader, InitStartsTheEngineOnceAndLaterLoginsKeepIt) {
  // The expected entries carry their indent as spaces after the program name: 32 for Init's outer
  // steps and 36 for the two it nests inside them.
  const std::string i32(32, ' ');
  const std::string i36(36, ' ');
  OnEngineThread([&](testing::VirtualTime& time) {
    const auto downloader = CGetDownloader::GetDownloader();
    const auto connection = testing::TestConnection("127.0.0.1", server_->Port(), "demo", "demo");
    ASSERT_TRUE(downloader->Init(connection));
    EXPECT_FALSE(downloader->NewConnection());
    ASSERT_NE(downloader->Main(), nullptr);
    // Core and downloader point at each other, which is why DropDownloader has to cut the core's
    // side before either can end.
    EXPECT_EQ(downloader->Main()->DownloaderRef(), downloader);
    EXPECT_EQ(downloader->QueueCount(), 0);
    EXPECT_TRUE(downloader->Main()->QTimer()->TimerEnabled());
    EXPECT_EQ(GXMLProc.ReceiveTimeout(), 30);
    const auto main = downloader->Main();
    const auto queue = downloader->MasterQueue();

    // RunFromQueue counts the engine as idle only when this value is 0, so -1 holds off the
    // shutdown while virtual time runs below.
    downloader->StatusMonitorsActive(-1);  // keeps the engine alive
    ASSERT_TRUE(downloader->Init(connection)) << "the transport's error range is registered already";
    EXPECT_EQ(downloader->Main(), main);
    EXPECT_EQ(downloader->MasterQueue(), queue);
    // Idleness is judged at the queue timer's ticks, so time has to pass before the unset Shutdown
    // flag proves something.
    time.RunFor(7s);
    EXPECT_FALSE(main->Shutdown());
    // DownloadComplete follows the running count: 1 makes it false and 0 makes it true again.
    downloader->RunningTasks(1);
    EXPECT_FALSE(downloader->DownloadComplete());
    downloader->RunningTasks(0);
    EXPECT_TRUE(downloader->DownloadComplete());
  });
  // The second Start is followed directly by End, with no "Setting" or "Started" entries between
  // them, which shows that the later login built no new engine.
  EXPECT_EQ(DesktopEntries("(Source: CDownloader."),
            (std::vector<std::string>{
                "(Fetchwrk)" + i32 + "*CDownloader.Init Start(Source: CDownloader.Init)(Diagnostic)",
                "(Fetchwrk)" + i36 + "*Setting m_MasterQueue(Source: CDownloader.Init)(Diagnostic)",
                "(Fetchwrk)" + i36 + "*Setting m_Main(Source: CDownloader.Init)(Diagnostic)",
                "(Fetchwrk)" + i32 + "*Fetchwork Started...(Source: CDownloader.Init)(Diagnostic)",
                "(Fetchwrk)" + i32 + "*CDownloader.Init End(Source: CDownloader.Init)(Diagnostic)",
                "(Fetchwrk)" + i32 + "*StatusMonitorsActive Set To -1(Source: CDownloader.StatusMonitorsActive)"
                                     "(Diagnostic)",
                "(Fetchwrk)" + i32 + "*CDownloader.Init Start(Source: CDownloader.Init)(Diagnostic)",
                "(Fetchwrk)" + i32 + "*CDownloader.Init End(Source: CDownloader.Init)(Diagnostic)",
                "(Fetchwrk)" + i32 + "*RunningTasks Set To 1(Source: CDownloader.RunningTasks)(Diagnostic)",
                "(Fetchwrk)" + i32 + "*RunningTasks Set To 0(Source: CDownloader.RunningTasks)(Diagnostic)",
                "(Fetchwrk)" + i32 + "*Terminating Downloader(Source: CDownloader.Class_Terminate)(Diagnostic)",
            }));
}

TEST_F(Downloader, WebInitLogsInWithTheTransportsConnectTimeOut) {
  OnEngineThread([&](testing::VirtualTime&) {
    const auto downloader = CGetDownloader::GetDownloader();
    // This must be set before WebInit. The call passes "99", yet the transport still holds 7
    // afterwards and the profile carries the same value as the text "7".
    GXMLProc.ConnectTimeout(7);
    const std::string port = std::to_string(server_->Port());
    const auto connection =
        downloader->WebInit("Web", "demo", "demo", "127.0.0.1", port, "99", "98", "15", "true", "pc1");
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(WebMode());
    EXPECT_EQ(GXMLProc.ConnectTimeout(), 7) << "the argument has no effect";
    // The plain Init test expects 30 here, so the receive timeout depends on the connection's
    // profile and not on a fixed value of the transport.
    EXPECT_EQ(GXMLProc.ReceiveTimeout(), 120) << "the profile's default";
    EXPECT_EQ(connection->Profile()->ConnectionTimeout(), "7");
    EXPECT_TRUE(connection->Profile()->IsCurrent());
    EXPECT_EQ(connection->DestPath(), testing::WebInstallFolder().string());
    EXPECT_EQ(connection->MachineName(), "pc1");
    EXPECT_FALSE(downloader->NewConnection());
  });
}

TEST_F(Downloader, ARefusedWebInitShowsTheBoxAndKeepsTheWebMode) {
  OnEngineThread([&](testing::VirtualTime&) {
    // The scripted presenter stands in for real dialogs during this scope and records them, so
    // their number, text and icon can be checked.
    runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
    const auto downloader = CGetDownloader::GetDownloader();
    const std::string port = std::to_string(server_->Port());
    EXPECT_EQ(downloader->WebInit("Web", "demo", "wrong", "127.0.0.1", port, "", "", "15", "False", "pc1"), nullptr);
    EXPECT_TRUE(WebMode());
    const auto shown = presenter->Dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text, "Unable to login to dataserver 127.0.0.1:" + port);
    EXPECT_EQ(shown[0].Title, "Web Downloader");
    EXPECT_EQ(shown[0].Icon, runtime::ui::vbExclamation);

    // A profile that cannot be built: the failure is reported, no box.
    int events = 0;
    // The handler is added after the refused login, so the count covers just the second call.
    downloader->OnCriticalError([&](int32_t, const std::string&, const std::string&) { ++events; });
    // The value "maybe" stands where the other calls pass "true" or "False". The result is null as
    // before, but the failure arrives as one event, and the dialog count stays at the 1 left by
    // the refused login.
    EXPECT_EQ(downloader->WebInit("Web", "demo", "demo", "127.0.0.1", port, "", "", "15", "maybe", "pc1"), nullptr);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(presenter->Dialogs().size(), 1u);
  });
}

// A test whose engine thread throws fails and goes on; the downloader still
// ends while the log works.
TEST_F(Downloader, AnEngineThreadThatThrowsStillEndsTheEngine) {
  // The error raised inside the engine thread has to reach this caller with its type kept, or
  // EXPECT_THROW fails.
  EXPECT_THROW(testing::WithEngineThread([&](std::vector<std::string>&) {
                 WriteLog("*Before the error", "Fetchwork", "Probe", "Run", msghSeverityInformation);
                 runtime::RaisePlatformError(runtime::errInvalidProcedureCall, "Probe");
               }),
               runtime::ComError);
  // One entry means that the downloader ended once and while its log could still be written; a
  // downloader that outlived the log would leave 0.
  EXPECT_EQ(DesktopEntries("(Source: CDownloader.Class_Terminate)").size(), 1u);
}

TEST_F(Downloader, PropertiesAndEventsReachTheClient) {
  OnEngineThread([&](testing::VirtualTime&) {
    const auto downloader = std::make_shared<CDownloader>();
    // This first read fixes the value, so it has to stand before the registry write; the "MSI"
    // stored below is then not seen.
    EXPECT_EQ(downloader->CurrentInstallType(), "CAB");
    auto store = runtime::RegistryStore::Current();
    store->SetValue(store->CreateKey("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Viz 2.1 Odivuro Zazivoz\\Setup"),
                    "CurrentInstallType", "MSI");
    EXPECT_EQ(downloader->CurrentInstallType(), "CAB") << "read once per process";
    EXPECT_EQ(downloader->FileVersion(), std::to_string(NERIMO_VERSION_MAJOR) + "." +
                                             std::to_string(NERIMO_VERSION_MINOR) + ".0." +
                                             std::to_string(NERIMO_VERSION_PATCH));

    std::vector<std::string> seen;
    // The first handler overwrites its argument, yet the second still receives "/tmp/a.log": a
    // change made by one handler does not travel to the next.
    downloader->OnDisplayFile([&](std::string& name) {
      seen.push_back("first " + name);
      name = "changed";
    });
    downloader->OnDisplayFile([&](std::string& name) { seen.push_back("second " + name); });
    downloader->OnInformationalMsg([&](std::string& text) { seen.push_back("info " + text); });
    downloader->DisplayFile("/tmp/a.log");
    downloader->RaiseInformationalMsg("Download Complete");
    EXPECT_EQ(seen, (std::vector<std::string>{"first /tmp/a.log", "second /tmp/a.log", "info Download Complete"}));

    const auto connection = testing::TestConnection("127.0.0.1", 1, "demo", "demo");
    // The getter gives back another object with the same profile name, so callers must compare
    // contents and not pointers.
    downloader->DefaultAutoDownloaderConnection(connection);
    ASSERT_NE(downloader->DefaultAutoDownloaderConnection(), nullptr);
    EXPECT_NE(downloader->DefaultAutoDownloaderConnection(), connection) << "a private copy";
    EXPECT_EQ(downloader->DefaultAutoDownloaderConnection()->Profile()->Name(), "Test demo");
  });
}

}  // namespace
}  // namespace webfetchwork
