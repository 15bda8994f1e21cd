// The program's dispatch in-process, on an engine thread in virtual time:
// what EngineState tells of the runs, and what a client's leaving takes
// with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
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
#include "webfetchwork/local_errors.hpp"
#include "webfetchwork/program_dispatch.hpp"
#include "webfetchwork/program_serving.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

using runtime::ipc::ClientId;
using runtime::ipc::Json;

// Client 1 asks for a group of three tasks whose second one is made to raise, and EngineState is
// read at three points: while all three wait, with the downloader stopped, and once the queue is
// empty. Client 2 only takes a handle, which must outlast client 1's leaving.
TEST(ProgramDispatchTest, EngineStateTellsTheRunsAndALeavingClientTakesItsHandlesAndEvents) {
  runtime::testing::TempPrefix prefix;
  dataserver::testing::TestServer server(testing::RequestServerOptions());
  testing::WithRequestClient(server.Port(), (prefix.Path() / "dest").string(), [&](testing::RequestClient& client) {
    std::vector<std::tuple<ClientId, std::string, Json>> pushed;
    // The callback copies the event name and the arguments, because it gets them as a view and a
    // reference and the checks read them long after the push has returned.
    ProgramDispatch dispatch([&](ClientId to, std::string_view event, const Json& args) {
      pushed.emplace_back(to, std::string(event), args);
    });
    // Set on the downloader itself, so that client 1's read of the same property through the
    // dispatch has a connection to return as a handle.
    client.downloader->DefaultAutoDownloaderConnection(client.connection);
    const Json downloader = dispatch.Handle(1, "CGetDownloader", "GetDownloader", Json::array());
    const std::string handle = downloader.at("$ref");
    const Json connection = dispatch.Handle(1, handle, "DefaultAutoDownloaderConnection", Json::array());
    dispatch.Handle(1, handle, "Advise", Json::array());
    EXPECT_EQ(dispatch.Handle(2, "CGetDownloader", "GetDownloader", Json::array()), (Json{{"$ref", "CDownloader#1"}}))
        << "each client counts its own handles";

    // Set before the group is queued, and on the middle task: 113 can only end well below if the
    // failure of 112 does not stop the queue.
    testing::FixtureRecord().behaviour["112"].raise = runtime::ComError(1234, "Fixture", "raised by the fixture");
    EXPECT_EQ(dispatch.Handle(1, handle, "DownloadReportGroup", Json{"11", connection, Excel, DwnLd_Default}),
              (Json{"111", "112", "113"}));
    // No virtual time has passed since the request, so nothing has left the queue yet and the
    // order is that of the answer.
    Json state = dispatch.EngineState();
    EXPECT_EQ(state["queued"], (Json{"111", "112", "113"}));
    EXPECT_EQ(state["core"], true);
    EXPECT_EQ(state["shutdown"], false);
    EXPECT_EQ(state["timer"], true);
    dispatch.Handle(1, handle, "StopDownloader", Json::array());
    EXPECT_EQ(dispatch.EngineState()["timer"], false) << "a queue nobody ticks";
    // Without this restart the queue would stay unticked and the 15 seconds below would run none
    // of the three tasks.
    dispatch.Handle(1, handle, "StartDownloader", Json::array());
    EXPECT_EQ(dispatch.EngineState()["timer"], true);

    testing::FixtureRecord().writesStatus = true;
    client.time.RunFor(std::chrono::seconds(15));
    testing::FixtureRecord().writesStatus = false;
    // The size is tested before the elements are indexed, since reading past the end of a const
    // Json array is undefined. The arguments checked are the task, its group and the status text,
    // so the statuses of 112 and 113 are not counted.
    const auto written = std::count_if(pushed.begin(), pushed.end(), [](const auto& event) {
      return std::get<0>(event) == 1 && std::get<1>(event) == "TaskStatus" &&
             std::get<2>(event).size() == 4 && std::get<2>(event)[0] == "111" && std::get<2>(event)[1] == "11" &&
             std::get<2>(event)[3] == "Download queued";
    });
    EXPECT_EQ(written, 1) << "each status a run writes reaches the client that asked";
    // The state is a snapshot held by value, so it has to be asked for again after the runs.
    state = dispatch.EngineState();
    EXPECT_EQ(state["queued"], Json::array());
    EXPECT_TRUE(state["running"].is_null());
    // The oldest result comes first. For 112 the number and description are those of the ComError
    // raised, 1234 and its text, while its source "Fixture" does not appear; a good run has 0 and
    // an empty description.
    EXPECT_EQ(state["results"],
              (Json{{{"key", "111"}, {"result", true}, {"number", 0}, {"description", ""}},
                    {{"key", "112"}, {"result", false}, {"number", 1234}, {"description", "raised by the fixture"}},
                    {{"key", "113"}, {"result", true}, {"number", 0}, {"description", ""}}}));
    // The fixture's own list of critical errors is the measure: client 1 must have been pushed as
    // many as were raised there, whatever that number is. The cast is there because count_if gives
    // a signed count and size() an unsigned one.
    const auto critical = std::count_if(pushed.begin(), pushed.end(), [](const auto& event) {
      return std::get<0>(event) == 1 && std::get<1>(event) == "CriticalError";
    });
    EXPECT_EQ(critical, static_cast<long>(client.critical.size()));

    // Three handles: the downloader and the connection of client 1, and the downloader of client
    // 2. Client 1's leaving takes two of them, 3 - 2 = 1, though both clients' handles name the
    // same downloader.
    EXPECT_EQ(dispatch.HandleCount(), 3u);
    dispatch.ClientGone(1);
    EXPECT_EQ(dispatch.HandleCount(), 1u);
    // Emptied so that only what DisplayFile raises can show up. Client 1 was the only one to call
    // Advise, so after its leaving no subscriber remains; client 2 holds a handle but never
    // subscribed.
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
    // Pushing on the core goes round the dispatch, so no client is on record as having asked for
    // these tasks and their events count as everybody's.
    const std::shared_ptr<CMain> core = client.downloader->Main();
    for (int i = 0; i < kRuns; ++i) {
      const auto task = std::dynamic_pointer_cast<ITaskType>(runtime::CreateObject("FETCHWORK.CTraffic"));
      // The keys run from 910000 to 911000, so each is distinct and none can be mistaken for task
      // 112 below.
      task->Key("9" + std::to_string(10000 + i));
      ASSERT_TRUE(core->QPush(task));
      // One millisecond more than a queue tick, so the timer comes due after each push before the
      // next task is queued.
      client.time.RunFor(std::chrono::milliseconds(CMain::kQueueTick + 1));
    }
    // 1001 runs went through and 1000 results are left: the list is capped, while the count of
    // events below still has to reach 1001.
    EXPECT_EQ(dispatch.EngineState()["results"].size(), ProgramDispatch::kResultsKept);
    const auto toAll = std::count_if(pushed.begin(), pushed.end(), [](const auto& event) {
      return std::get<1>(event) == "TaskEnded" && std::get<2>(event).back() == Json{{"to", "all"}};
    });
    EXPECT_EQ(toAll, kRuns) << "marked as told to every client";

    // The events of the unasked runs go, so that from here on every event must belong to client
    // 1's own task, as the loop below demands.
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
    // An ASSERT, because ends[0] is read next and would not exist if no end had been pushed.
    ASSERT_EQ(ends.size(), 1u);
    // The server hears of the failure, its description alone, before the
    // client does.
    EXPECT_EQ(ends[0], (Json{"112", "11", "Failed", "error 1234: raised by the fixture", "Done",
                             "Download failed (raised by the fixture)", Json::array(), "", Json::array()}));
  });
}

// The member tables say which members reach the data server, and the
// program holds every member to it: called by a second client while the
// first one's query waits on a slow answer, a member that reaches the server
// is refused at once with the busy error, having done nothing, and any other
// is served; outside a wait, a member said not to reach the server sends it
// nothing, even with a task queued whose cancel the server would be told.
TEST(ProgramDispatchTest, EveryMemberThatReachesTheServerIsRefusedDuringAWaitAndNoOtherIs) {
  runtime::testing::TempPrefix prefix;
  dataserver::testing::TestServer server(testing::RequestServerOptions());
  testing::InEngineThread([&](testing::VirtualTime& time) {
    // The real task types: a queued task's cancel writes its status.
    RegisterWebFetchworkClasses();
    std::vector<std::tuple<ClientId, std::string, Json>> pushed;
    ProgramDispatch dispatch([&](ClientId to, std::string_view event, const Json& args) {
      pushed.emplace_back(to, std::string(event), args);
    });
    testing::ThenEndEngine([&] {
      // These arguments serve both logins and also the WebInit case in the table below.
      const Json login{"Test", "demo", "demo", "127.0.0.1", std::to_string(server.Port()), "10", "30", "15", "True",
                       "machine"};
      // Gives the client's downloader handle together with WebInit's answer, which later calls
      // pass on as the connection argument.
      const auto logIn = [&](ClientId client) {
        const std::string downloader =
            dispatch.Handle(client, "CGetDownloader", "GetDownloader", Json::array()).at("$ref");
        return std::pair{downloader, dispatch.Handle(client, downloader, "WebInit", login)};
      };
      const std::pair<std::string, Json> one = logIn(1);
      const std::pair<std::string, Json> two = logIn(2);
      const std::string& d1 = one.first;
      const Json& c1 = one.second;
      const std::string& d2 = two.first;
      const Json& c2 = two.second;
      // WebInit's answer need not be an object; the cases below take "$ref" out of c2, which would
      // throw on anything else, so the test stops here and prints both answers.
      ASSERT_TRUE(c1.is_object() && c2.is_object()) << c1.dump() << c2.dump();
      // Client 2 subscribes so that a refused call which still raised an event would be seen: the
      // walk compares the number of pushes before and after each call.
      dispatch.Handle(2, d2, "Advise", Json::array());
      // This record is made and filled before any wait, so that the CTask members have an object
      // to be called on while the server is busy.
      const std::string task = dispatch.Handle(2, "", "CreateObject", Json{"FETCHWORK.CTask"}).at("$ref");
      ASSERT_EQ(dispatch.Handle(2, task, "CreateTask", Json{"12", c2}), true);
      // Task 12 stays queued: nothing ticks the queue.
      dispatch.Handle(1, d1, "StopDownloader", Json::array());
      // Queues task 12 only if the queue is empty, so that it never holds the task twice and
      // TaskIds stays exactly ["12"]. A failed ASSERT in here leaves only the lambda, not the
      // test.
      const auto queue12 = [&] {
        if (dispatch.Handle(1, d1, "QueueCount", Json::array()) == 0) {
          ASSERT_EQ(dispatch.Handle(1, d1, "DownloadReport", Json{"12", c1, Excel, DwnLd_Default}), Json{"12"});
        }
      };
      queue12();

      // How the second client calls each member; every member of the tables has its case.
      const std::map<std::pair<std::string, std::string>, std::pair<std::string, Json>> cases = {
          {{"", "CreateObject"}, {"", Json{"FETCHWORK.CQueue"}}},
          {{"", "ServerProcessId"}, {"", Json::array()}},
          {{"", "EngineState"}, {"", Json::array()}},
          {{"CGetDownloader", "GetDownloader"}, {"CGetDownloader", Json::array()}},
          {{"CGetDownloader", "SetDownloader"}, {"CGetDownloader", Json{Json{{"$ref", d2}}}}},
          {{"CDownloader", "DefaultAutoDownloaderConnection"}, {d2, Json::array()}},
          {{"CDownloader", "StatusMonitorsActive"}, {d2, Json::array()}},
          {{"CDownloader", "AutoDownloadersActive"}, {d2, Json::array()}},
          {{"CDownloader", "RunningTasks"}, {d2, Json::array()}},
          {{"CDownloader", "Init"}, {d2, Json{c2}}},
          {{"CDownloader", "WebInit"}, {d2, login}},
          {{"CDownloader", "QueueCount"}, {d2, Json::array()}},
          {{"CDownloader", "TaskIds"}, {d2, Json::array()}},
          {{"CDownloader", "ClearQueue"}, {d2, Json::array()}},
          {{"CDownloader", "NewConnection"}, {d2, Json::array()}},
          {{"CDownloader", "StopDownloader"}, {d2, Json::array()}},
          {{"CDownloader", "StartDownloader"}, {d2, Json::array()}},
          {{"CDownloader", "DownloadComplete"}, {d2, Json::array()}},
          {{"CDownloader", "DisplayFile"}, {d2, Json{"/tmp/shown.log"}}},
          {{"CDownloader", "CurrentInstallType"}, {d2, Json::array()}},
          {{"CDownloader", "FileVersion"}, {d2, Json::array()}},
          {{"CDownloader", "DownloadReportGroup"}, {d2, Json{"11", c2, Excel, DwnLd_Default}}},
          {{"CDownloader", "DownloadReport"}, {d2, Json{"18", c2, Excel, DwnLd_Default}}},
          {{"CDownloader", "DownloadLogFile"}, {d2, Json{"1", IdIsJob, c2}}},
          {{"CDownloader", "JTKill"}, {d2, Json{"2", "J", c2}}},
          {{"CDownloader", "PurgeJob"}, {d2, Json{3, 1.0, "Failed", c2}}},
          {{"CDownloader", "StopTasks"},
           {d2, Json{c2, Json{{"array", {{"lbound", {1, 1}}, {"ubound", {2, 1}}, {"items", {20, 10}}}}}}}},
          {{"CDownloader", "DeleteTasks"},
           {d2, Json{Json{{"array", {{"lbound", {1, 1}}, {"ubound", {2, 1}}, {"items", {20, 10}}}}}, c2}}},
          {{"CDownloader", "ReRunTaskOrJob"},
           {d2, Json{c2, Json{{"array", {{"lbound", {1}}, {"ubound", {1}}, {"items", {"12"}}}}}}}},
          {{"CDownloader", "ClientQuery"}, {d2, Json{c2, "SELECT 1 FROM DUAL"}}},
          {{"CConnection", "InitializeConnectionFeatures"}, {c2.at("$ref"), Json::array()}},
          {{"CTask", "CreateTask"}, {task, Json{"12", c2}}},
      };
      // The walk goes by the program's own tables and not by the cases above, so a member added
      // there without a case fails in callOf instead of going untested.
      const std::vector<ProgramDispatch::MemberEntry> members = ProgramDispatch::Members();
      const auto callOf = [&](const ProgramDispatch::MemberEntry& m) -> std::pair<std::string, Json> {
        // The listed cases are tried first, because InitializeConnectionFeatures and CreateTask
        // belong to the same two classes as the fields that take no arguments.
        if (const auto found = cases.find({m.object, m.member}); found != cases.end()) return found->second;
        // The read-only fields of the connection and the task record.
        if (m.object == "CConnection") return {c2.at("$ref"), Json::array()};
        if (m.object == "CTask") return {task, Json::array()};
        ADD_FAILURE() << "no case for " << m.object << "." << m.member;
        return {"", Json::array()};
      };
      // The full number is compared, kObjectErrorBase + 1732, so that a call failing for another
      // reason, such as a bad argument, does not pass as a refusal.
      const int32_t busy = kObjectErrorBase + 1700 + 32;
      // Calls the member as client 2 and drops its answer; 0 means that it was served. Only a
      // ComError is turned into a number, and any other exception goes on out of the call.
      const auto errorOf = [&](const ProgramDispatch::MemberEntry& m) {
        const auto [object, args] = callOf(m);
        try {
          dispatch.Handle(2, object, m.member, args);
        } catch (const runtime::ComError& error) {
          return error.Number();
        }
        return 0;
      };

      // During the first client's wait.
      bool walked = false;
      // A std::function and not auto, since the lambda has to name itself to be posted again. It
      // captures by reference, so the copies handed to the loop still set the one walked flag.
      std::function<void()> walk = [&] {
        // The walk is posted before the query starts and may get its turn before the transport is
        // busy. It then queues itself again and returns, which lets the loop go on to the point
        // where the query waits.
        if (!toolbase::GUtility.IsConnectionBusy()) {
          time.loop().post(walk);
          return;
        }
        walked = true;
        for (const ProgramDispatch::MemberEntry& m : members) {
          const size_t told = pushed.size();
          const int32_t error = errorOf(m);
          if (m.reachesServer) {
            EXPECT_EQ(error, busy) << m.object << "." << m.member << " reaches the server";
            EXPECT_EQ(pushed.size(), told) << m.object << "." << m.member << " told something";
            // The queue must still hold task 12 after each refusal, so a ClearQueue that cancelled
            // first and refused afterwards would be caught. TaskIds is itself called during the
            // wait and so has to be served.
            EXPECT_EQ(dispatch.Handle(1, d1, "TaskIds", Json::array()), Json{"12"}) << m.object << "." << m.member;
          } else {
            EXPECT_EQ(error, 0) << m.object << "." << m.member << " is served";
          }
        }
      };
      // The delay is tied to a marker that stands in the text of the waiting query alone, so no
      // other request is meant to be held up by it.
      server.server().SetFaults({dataserver::ParseFault("delay=500@WAITS_ON_THE_SERVER")});
      // Counted after the logins, so that the difference checked below is the one waiting query
      // and nothing of the setup.
      const size_t requestsBefore = server.server().Requests().size();
      // Posted before the call, because Handle returns only with the query's answer; the walk has
      // to run from the loop inside that wait.
      time.loop().post(walk);
      EXPECT_EQ(dispatch.Handle(1, d1, "ClientQuery", Json{c1, "SELECT 'WAITS_ON_THE_SERVER' FROM DUAL"}),
                Json{"WAITS_ON_THE_SERVER"});
      server.server().SetFaults({});
      // If the walk had never found the transport busy, none of its checks would have run and the
      // test would pass without having tested a refusal.
      ASSERT_TRUE(walked);
      EXPECT_EQ(server.server().Requests().size(), requestsBefore + 1) << "only the waiting query reached the server";
      // StartDownloader is among the members the walk calls, so the queue is stopped again to keep
      // task 12 from being run.
      dispatch.Handle(1, d1, "StopDownloader", Json::array());

      // Outside a wait, with task 12 queued.
      for (const ProgramDispatch::MemberEntry& m : members) {
        // Members that reach the server are left out here: with no wait to refuse them they would
        // really do their work.
        if (m.reachesServer) continue;
        // Refilled for each member, and before the requests are counted, so that what queueing
        // sends is not laid to the member.
        queue12();
        const size_t before = server.server().Requests().size();
        EXPECT_EQ(errorOf(m), 0) << m.object << "." << m.member;
        // Stopped after each call, so that a StartDownloader does not leave the timer running for
        // the members that follow.
        dispatch.Handle(1, d1, "StopDownloader", Json::array());
        const std::vector<std::string> requests = server.server().Requests();
        EXPECT_EQ(requests.size(), before) << m.object << "." << m.member << " sent "
                                           << (requests.size() > before ? requests.back() : "");
      }
      EXPECT_TRUE(testing::RequestsWith(server, "Download Cancelled").empty());
      // The counterpart of the empty search above: a real cancel of the one queued task is found
      // by the same text, which shows that the search would have noticed an earlier one.
      dispatch.Handle(1, d1, "ClearQueue", Json::array());
      EXPECT_EQ(testing::RequestsWith(server, "Download Cancelled").size(), 1u) << "the cancel was written";
    });
  });
}

// An error out of serving after a client logged in: the downloader and its
// core still end, and log their end, before the log is let go; the timer
// their end unloads no longer reaches the program's exit hook.
TEST(ProgramServingTest, AnErrorOutOfServingEndsTheEngineBeforeItsLog) {
  runtime::testing::TempPrefix prefix;
  dataserver::testing::TestServer server(dataserver::testing::DemoOptions());
  // Weak pointers watch the two objects without keeping them alive; a shared one held here would
  // itself prevent the end that is tested.
  std::weak_ptr<CDownloader> downloader;
  std::weak_ptr<CMain> core;
  testing::InFreshThread([&] {
    testing::VirtualTime time;
    time.loop().set_watch_grace(std::chrono::seconds(10));
    RegisterWebFetchworkClasses();
    // Declared outside serve, because the hook refers to it and must find it valid even if it were
    // called while serve is being unwound.
    int hooked = 0;
    const auto serve = [&] {
      // A local of serve, so the throw below destroys it during unwinding. Nothing else is called
      // between the throw and the checks to end the engine.
      ProgramServing serving;
      serving.dispatch.emplace([](ClientId, std::string_view, const Json&) {});
      OnAllTimerWindowsUnloaded([&] { ++hooked; });
      const std::string handle = serving.dispatch->Handle(1, "CGetDownloader", "GetDownloader", Json::array()).at("$ref");
      serving.dispatch->Handle(1, handle, "WebInit",
                               Json{"Test", "demo", "demo", "127.0.0.1", std::to_string(server.Port()), "10", "30",
                                    "15", "True", "machine"});
      downloader = g_Downloader();
      core = g_Downloader() ? g_Downloader()->Main() : nullptr;
      // Shows that a core existed, since an empty weak pointer also counts as expired and the
      // later check would then pass for nothing.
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
  // Exactly one entry for each: none would mean that the object ended after the log was let go,
  // two that its end ran twice.
  for (const char* end : {"(Source: CDownloader.Class_Terminate)", "(Source: CMain.Class_Terminate)"}) {
    EXPECT_EQ(testing::EntriesWith(end).size(), 1u) << end;
  }
}

}  // namespace
}  // namespace webfetchwork
