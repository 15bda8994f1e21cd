// The program's dispatch in-process, on an engine thread in virtual time:
// what EngineState tells of the runs, and what a client's leaving takes
// with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/testing/temp_prefix.hpp"
#include "runtime/class_registry.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/class_registration.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/frm_timer.hpp"
#include "webfetchwork/program_dispatch.hpp"
#include "webfetchwork/program_serving.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

using runtime::ipc::ClientId;
using runtime::ipc::Json;

TEST(ProgramDispatchTest, EngineStateTellsTheRunsAndALeavingClientTakesItsHandlesAndEvents) {
  runtime::testing::TempPrefix prefix;
  dataserver::testing::TestServer server(testing::RequestServerOptions());
  testing::WithRequestClient(server.Port(), (prefix.Path() / "dest").string(), [&](testing::RequestClient& client) {
    std::vector<std::tuple<ClientId, std::string, Json>> pushed;
    ProgramDispatch dispatch([&](ClientId to, std::string_view event, const Json& args) {
      pushed.emplace_back(to, std::string(event), args);
    });
    client.downloader->DefaultAutoDownloaderConnection(client.connection);
    const Json downloader = dispatch.Handle(1, "CGetDownloader", "GetDownloader", Json::array());
    const std::string handle = downloader.at("$ref");
    const Json connection = dispatch.Handle(1, handle, "DefaultAutoDownloaderConnection", Json::array());
    dispatch.Handle(1, handle, "Advise", Json::array());
    EXPECT_EQ(dispatch.Handle(2, "CGetDownloader", "GetDownloader", Json::array()), (Json{{"$ref", "CDownloader#1"}}))
        << "each client counts its own handles";

    testing::FixtureRecord().behaviour["112"].raise = runtime::ComError(1234, "Fixture", "raised by the fixture");
    EXPECT_EQ(dispatch.Handle(1, handle, "DownloadReportGroup", Json{"11", connection, Excel, DwnLd_Default}),
              (Json{"111", "112", "113"}));
    Json state = dispatch.EngineState();
    EXPECT_EQ(state["queued"], (Json{"111", "112", "113"}));
    EXPECT_EQ(state["core"], true);
    EXPECT_EQ(state["shutdown"], false);
    EXPECT_EQ(state["timer"], true);
    dispatch.Handle(1, handle, "StopDownloader", Json::array());
    EXPECT_EQ(dispatch.EngineState()["timer"], false) << "a queue nobody ticks";
    dispatch.Handle(1, handle, "StartDownloader", Json::array());
    EXPECT_EQ(dispatch.EngineState()["timer"], true);

    testing::FixtureRecord().writesStatus = true;
    client.time.RunFor(std::chrono::seconds(15));
    testing::FixtureRecord().writesStatus = false;
    const auto written = std::count_if(pushed.begin(), pushed.end(), [](const auto& event) {
      return std::get<0>(event) == 1 && std::get<1>(event) == "TaskStatus" &&
             std::get<2>(event).size() == 4 && std::get<2>(event)[0] == "111" && std::get<2>(event)[1] == "11" &&
             std::get<2>(event)[3] == "Download queued";
    });
    EXPECT_EQ(written, 1) << "each status a run writes reaches the client that asked";
    state = dispatch.EngineState();
    EXPECT_EQ(state["queued"], Json::array());
    EXPECT_TRUE(state["running"].is_null());
    EXPECT_EQ(state["results"],
              (Json{{{"key", "111"}, {"result", true}, {"number", 0}, {"description", ""}},
                    {{"key", "112"}, {"result", false}, {"number", 1234}, {"description", "raised by the fixture"}},
                    {{"key", "113"}, {"result", true}, {"number", 0}, {"description", ""}}}));
    const auto critical = std::count_if(pushed.begin(), pushed.end(), [](const auto& event) {
      return std::get<0>(event) == 1 && std::get<1>(event) == "CriticalError";
    });
    EXPECT_EQ(critical, static_cast<long>(client.critical.size()));

    EXPECT_EQ(dispatch.HandleCount(), 3u);
    dispatch.ClientGone(1);
    EXPECT_EQ(dispatch.HandleCount(), 1u);
    pushed.clear();
    client.downloader->DisplayFile("/tmp/shown.log");
    EXPECT_TRUE(pushed.empty());
  });
}

// A client's task ends reach it however many runs came before, and a run
// that failed says so.
TEST(ProgramDispatchTest, ATaskEndReachesItsClientAfterMoreRunsThanEngineStateKeeps) {
  runtime::testing::TempPrefix prefix;
  dataserver::testing::TestServer server(testing::RequestServerOptions());
  testing::WithRequestClient(server.Port(), (prefix.Path() / "dest").string(), [&](testing::RequestClient& client) {
    std::vector<std::tuple<ClientId, std::string, Json>> pushed;
    ProgramDispatch dispatch([&](ClientId to, std::string_view event, const Json& args) {
      pushed.emplace_back(to, std::string(event), args);
    });
    client.downloader->DefaultAutoDownloaderConnection(client.connection);
    const std::string handle = dispatch.Handle(1, "CGetDownloader", "GetDownloader", Json::array()).at("$ref");
    const Json connection = dispatch.Handle(1, handle, "DefaultAutoDownloaderConnection", Json::array());
    dispatch.Handle(1, handle, "Advise", Json::array());

    // Runs nobody asked for: queued straight into the engine.
    constexpr int kRuns = static_cast<int>(ProgramDispatch::kResultsKept) + 1;
    const std::shared_ptr<CMain> core = client.downloader->Main();
    for (int i = 0; i < kRuns; ++i) {
      const auto task = std::dynamic_pointer_cast<ITaskType>(runtime::CreateObject("FETCHWORK.CTraffic"));
      task->Key("9" + std::to_string(10000 + i));
      ASSERT_TRUE(core->QPush(task));
      client.time.RunFor(std::chrono::milliseconds(CMain::kQueueTick + 1));
    }
    EXPECT_EQ(dispatch.EngineState()["results"].size(), ProgramDispatch::kResultsKept);
    const auto toAll = std::count_if(pushed.begin(), pushed.end(), [](const auto& event) {
      return std::get<1>(event) == "TaskEnded" && std::get<2>(event).back() == Json{{"to", "all"}};
    });
    EXPECT_EQ(toAll, kRuns) << "marked as told to every client";

    pushed.clear();
    testing::FixtureRecord().behaviour["112"].raise = runtime::ComError(1234, "Fixture", "raised by the fixture");
    EXPECT_EQ(dispatch.Handle(1, handle, "DownloadReport", Json{"112", connection, Excel, DwnLd_Default}),
              Json{"112"});
    client.time.RunFor(std::chrono::seconds(10));
    std::vector<Json> ends;
    for (const auto& [to, event, args] : pushed) {
      if (event == "TaskEnded") ends.push_back(args);
      EXPECT_EQ(to, 1u);
    }
    ASSERT_EQ(ends.size(), 1u);
    // The server hears of the failure before the client does.
    EXPECT_EQ(ends[0], (Json{"112", "11", "Failed", "error 1234: raised by the fixture", "Done",
                             "Download failed (error 1234: raised by the fixture)", Json::array(), ""}));
  });
}

// An error out of serving after a client logged in: the downloader and its
// core still end, and log their end, before the log is let go; the timer
// their end unloads no longer reaches the program's exit hook.
TEST(ProgramServingTest, AnErrorOutOfServingEndsTheEngineBeforeItsLog) {
  runtime::testing::TempPrefix prefix;
  dataserver::testing::TestServer server(dataserver::testing::DemoOptions());
  std::weak_ptr<CDownloader> downloader;
  std::weak_ptr<CMain> core;
  testing::InFreshThread([&] {
    testing::VirtualTime time;
    time.loop().set_watch_grace(std::chrono::seconds(10));
    RegisterWebFetchworkClasses();
    int hooked = 0;
    const auto serve = [&] {
      ProgramServing serving;
      serving.dispatch.emplace([](ClientId, std::string_view, const Json&) {});
      OnAllTimerWindowsUnloaded([&] { ++hooked; });
      const std::string handle = serving.dispatch->Handle(1, "CGetDownloader", "GetDownloader", Json::array()).at("$ref");
      serving.dispatch->Handle(1, handle, "WebInit",
                               Json{"Test", "demo", "demo", "127.0.0.1", std::to_string(server.Port()), "10", "30",
                                    "15", "True", "machine"});
      downloader = g_Downloader();
      core = g_Downloader() ? g_Downloader()->Main() : nullptr;
      EXPECT_NE(core.lock(), nullptr) << "the login started the core";
      throw std::runtime_error("lost");
    };
    EXPECT_THROW(serve(), std::runtime_error);
    EXPECT_EQ(g_Downloader(), nullptr);
    EXPECT_TRUE(downloader.expired());
    EXPECT_TRUE(core.expired());
    EXPECT_EQ(LoadedTimerWindows(), 0);
    EXPECT_EQ(hooked, 0);
    markupworks::GXMLProc.InitializeSocket();
  });
  for (const char* end : {"(Source: CDownloader.Class_Terminate)", "(Source: CMain.Class_Terminate)"}) {
    EXPECT_EQ(testing::EntriesWith(end).size(), 1u) << end;
  }
}

}  // namespace
}  // namespace webfetchwork
