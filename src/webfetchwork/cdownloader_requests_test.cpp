// The download requests against the stand-in over loopback, in virtual time,
// with the fixture task types: what is queued with which flags and records,
// what the client is told, and what status the job gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/registry.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "webfetchwork/cea_group_item.hpp"
#include "webfetchwork/task_runs.hpp"
#include "webfetchwork/task_status.hpp"
#include "webfetchwork/test_support.hpp"
#include "webfetchwork/testing/fixture_task_type.hpp"

namespace webfetchwork {
namespace {

using testing::RequestClient;

// A null collection becomes the single entry "<nothing>", because the tests must tell it from an
// empty one. A refused single request mostly gives back null, while a job request whose tasks were
// all left out gives back an empty collection, which comes out here as {}.
std::vector<std::string> Ids(const std::shared_ptr<TaskIdCollection>& ids) {
  if (!ids) return {"<nothing>"};
  std::vector<std::string> all;
  for (const std::string& id : *ids) all.push_back(id);
  return all;
}

// A queued task's flags and record: "E" enterprise, "F" first, "L" last,
// "J" last in job, "M" mailed, then the record's group-by, server id and
// name, report id and group name.
std::string Shape(const std::shared_ptr<ITaskType>& task) {
  // A null task gets a text that no real shape can equal, so a task missing from the queue shows
  // up as a failed comparison instead of a crash.
  if (!task) return "<not queued>";
  std::string shape;
  // As an example, task 12 downloaded alone gives "-FLJ- |||12|": not enterprise, first and last,
  // last in its job, not mailed, then three empty fields, 12 as the report id and an empty group
  // name.
  shape += task->IsEnterprise() ? "E" : "-";
  shape += task->IsFirstEnterprise() ? "F" : "-";
  shape += task->IsLastEnterprise() ? "L" : "-";
  shape += task->IsLastTaskInJob() ? "J" : "-";
  shape += task->IsJobEmailed() ? "M" : "-";
  // The record is dereferenced without a check, so a task outside any enterprise group must carry
  // one too, with its unused fields left empty.
  const CEaGroupItem& record = *task->EnterpriseInfo();
  return shape + " " + record.GroupBy + "|" + record.RemoteServerID + "|" + record.RemoteServerName + "|" +
         record.ReportID + "|" + record.GroupName;
}

// gtest builds this fixture anew for each test, so a test starts with its own directories, logs
// and server. Within one test the server outlives the WithClient calls, which is why tests that
// loop over several clients empty TASK_STATUS first.
class DownloadRequests : public ::testing::Test {
protected:
  // The default argument keeps the constructor callable without arguments, which TEST_F needs,
  // while EnterpriseRequests passes true. The spool path goes into the options before the server
  // is built from them, and the logs are already on disk by then.
  explicit DownloadRequests(bool enterprise = false) {
    std::filesystem::create_directories(prefix_.Path() / "dest");
    for (const char* job : {"job2", "job10", "job12"}) {
      std::filesystem::create_directories(prefix_.Path() / "spool" / job);
    }
    // The logs end in a bare "\n" on purpose: the tests that display them expect "\r\n", so they
    // also check that the line end is converted on the way to the client.
    runtime::testing::WriteFile(prefix_.Path() / "spool" / "job10" / "job10.log", "job ten\n");
    runtime::testing::WriteFile(prefix_.Path() / "spool" / "job12" / "job12.log", "job twelve\n");
    runtime::testing::WriteFile(prefix_.Path() / "spool" / "job2" / "job2.log", "job two\n");
    dataserver::ServerOptions options = testing::RequestServerOptions(enterprise);
    options.spool = prefix_.Path() / "spool";
    server_ = std::make_unique<dataserver::testing::TestServer>(options);
    // A mail client is installed: mail goes where PM_EMAIL and toemail allow.
    const auto store = runtime::RegistryStore::Current();
    store->SetValue(store->CreateKey("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\Mail"), "", "Mailer");
  }

  // Runs the body with a client on this server's port that downloads into "dest". A failing ASSERT
  // inside the body returns from the lambda alone, so the checks a test makes after this call
  // still run.
  template <class F>
  void WithClient(F&& body) {
    testing::WithRequestClient(server_->Port(), (prefix_.Path() / "dest").string(), body);
  }
  // Goes to the server's tables directly, not through the client under test. It serves both to
  // read results and to prepare data with UPDATE or DELETE. A row comes back as one string, hence
  // the columns joined with '|' in the queries.
  std::vector<std::string> Rows(const std::string& sql) { return testing::ServerRows(*server_, sql); }

  // Members are destroyed in reverse order, so the server goes before the directory that holds its
  // spool. Swapping these two lines would turn that round.
  runtime::testing::TempPrefix prefix_;
  std::unique_ptr<dataserver::testing::TestServer> server_;
};

// The cases share one client and one queue and run in the order listed. The second request for 12
// needs the first to have queued it, and the map request for 13 must leave nothing behind that
// would stop the Excel request after it.
TEST_F(DownloadRequests, ATaskIsQueuedOrRefusedByItsStatus) {
  WithClient([&](RequestClient& client) {
    const auto& downloader = *client.downloader;
    const struct {
      const char* id;
      EOutputType output;
      EGroupType grouping;
      // The ids as the call gives them back, in the requester's own spelling. A null message below
      // means that the client must be told nothing at all.
      std::vector<std::string> result;
      const char* message;
    } cases[] = {
        {"20", Raw, DwnLd_Default, {"<nothing>"},
         "Task 20: Only raw data of tasks with status of 'Done' can be viewed."},
        {"20", Log, DwnLd_Default, {"<nothing>"},
         "Task 20: Only logs of tasks with status of 'Done' 'Failed' 'Running' or 'Started' can be viewed."},
        {"20", Excel, DwnLd_Individual, {"<nothing>"}, "Task 20: Only tasks with status of 'Done' can be downloaded."},
        {"12", Excel, DwnLd_Default, {"12"}, nullptr},
        {"12", Excel, DwnLd_Default, {"12"}, nullptr},  // queued already: nothing new, nothing said
        {" 111", Raw, DwnLd_EaReportGroup, {" 111"}, nullptr},
        {"0112", Excel, DwnLd_Individual, {"0112"}, nullptr},
        {"13", Map, DwnLd_Default, {"<nothing>"}, nullptr},  // makes no map: not queued (told as its end)
        {"13", Excel, DwnLd_Default, {"13"}, nullptr},  // failed, downloaded like a finished task
    };
    for (const auto& c : cases) {
      // Emptied before each case, so that a message left by an earlier case cannot be taken for
      // this one's.
      client.informational.clear();
      EXPECT_EQ(Ids(client.downloader->DownloadReport(c.id, client.connection, c.output, c.grouping)), c.result)
          << c.id;
      EXPECT_EQ(client.informational, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
          << c.id;
    }
    // The queue goes by the number, not by the spelling: " 111" is queued as "111" and "0112" as
    // "112". Of the nine cases three are refused for task 20, one repeats 12 and one asks for a
    // map, which leaves these four keys.
    EXPECT_EQ(client.QueuedKeys(), (std::vector<std::string>{"12", "111", "112", "13"}));
    EXPECT_EQ(Shape(client.Queued("12")), "-FLJ- |||12|") << "single: the last of its job, never mailed";
    EXPECT_EQ(client.Queued("111")->OutputType(), Raw);
    EXPECT_EQ(client.Queued("13")->OrigStatusWord(), "Failed") << "the word as read";
    EXPECT_EQ(client.Queued("12")->JobId(), "10");
    EXPECT_EQ(client.Queued("12")->ReportKind(), "X");
    EXPECT_TRUE(client.critical.empty());
    EXPECT_EQ(downloader.QueueCount(), 4);
  });
  EXPECT_TRUE(testing::RequestsWith(*server_, "toemail").empty()) << "single tasks never ask for mail";
  EXPECT_EQ(Rows("SELECT count(*) FROM TASK_STATUS WHERE TASK_ID = 13"), std::vector<std::string>{"0"})
      << "a task refused alone keeps its status";
}

// The grouping decides here. With DwnLd_Default the failed task 13 is queued like a finished one,
// as the test above shows; with DwnLd_Individual its id is still given back, but the queue stays
// empty and the log is displayed at once.
TEST_F(DownloadRequests, AFailedTaskAskedForAloneShowsItsLog) {
  WithClient([&](RequestClient& client) {
    EXPECT_EQ(Ids(client.downloader->DownloadReport("13", client.connection, Excel, DwnLd_Individual)),
              std::vector<std::string>{"13"});
    EXPECT_EQ(client.downloader->QueueCount(), 0);
    ASSERT_EQ(client.displayed.size(), 1u);
    // The local copy is named after the task, r13.tmp, though its text is the log of job 10, the
    // job that the task belongs to.
    EXPECT_EQ(client.displayed[0], (prefix_.Path() / "dest" / "r13.tmp").string());
    EXPECT_EQ(runtime::testing::ReadFile(client.displayed[0]), "job ten\r\n");
  });
}

// Without the enterprise option a job forms no groups, so each task is both first and last, and
// "J" alone marks where the job ends. "M" depends on the task: its destination must take mail and
// its owner must be the requester.
TEST_F(DownloadRequests, AJobQueuesItsFinishedTasksAndMailsTheOwnersOnly) {
  WithClient([&](RequestClient& client) {
    EXPECT_EQ(Ids(client.downloader->DownloadReportGroup("11", client.connection, Excel, DwnLd_Default)),
              (std::vector<std::string>{"111", "112", "113"}));
    EXPECT_EQ(Shape(client.Queued("111")), "-FL-M |||111|") << "each task by itself";
    EXPECT_EQ(Shape(client.Queued("112")), "-FL-M |||112|");
    EXPECT_EQ(Shape(client.Queued("113")), "-FLJ- |||113|") << "destination without mail, last of the job";
    // The leading zero is dropped for jobs as it is for tasks: "014" finds job 14 and its task
    // 141.
    EXPECT_EQ(Ids(client.downloader->DownloadReportGroup("014", client.connection, Excel, DwnLd_Default)),
              std::vector<std::string>{"141"});
    EXPECT_EQ(Shape(client.Queued("141")), "-FLJ- |||141|") << "another user's task is not mailed";
    EXPECT_TRUE(client.displayed.empty());
    EXPECT_TRUE(client.critical.empty());
  });
  // Rows without a TASK_ID are the job's own lines. Nothing has run yet at this point, so the
  // request itself must have written both.
  EXPECT_EQ(Rows("SELECT STATUS_CODE || '|' || STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 11 AND TASK_ID IS NULL"),
            (std::vector<std::string>{"5|Job Group sent to downloader.", "4|Job Group download started"}));
}

// Tasks queued alone carry the flags of a single request: last in job and not mailed. If the job
// request left them so, 111 would end the job while 112 and 113 were still waiting, and its mail
// would be lost.
TEST_F(DownloadRequests, AJobRequestMakesItsTasksQueuedAloneTasksOfTheJob) {
  WithClient([&](RequestClient& client) {
    for (const char* id : {"111", "113"}) {
      ASSERT_NE(client.downloader->DownloadReport(id, client.connection, Excel, DwnLd_Default), nullptr) << id;
      EXPECT_EQ(Shape(client.Queued(id)), "-FLJ- |||" + std::string(id) + "|") << "alone: never mailed";
    }
    EXPECT_EQ(Ids(client.downloader->DownloadReportGroup("11", client.connection, Excel, DwnLd_Default)),
              (std::vector<std::string>{"111", "112", "113"}));
    // Before the job request the queue held 111 and 113. Had 112 merely been appended, 113 would
    // run before it while carrying the job's last flag, so the queue has to be put into the job's
    // order.
    EXPECT_EQ(client.QueuedKeys(), (std::vector<std::string>{"111", "112", "113"}))
        << "in the job's order: its last task runs last";
    EXPECT_EQ(Shape(client.Queued("111")), "-FL-M |||111|") << "mailed, and not the job's last";
    EXPECT_EQ(Shape(client.Queued("112")), "-FL-M |||112|");
    EXPECT_EQ(Shape(client.Queued("113")), "-FLJ- |||113|") << "the job's last, to a destination without mail";
    // A single request after the job's leaves the job's flags.
    ASSERT_NE(client.downloader->DownloadReport("111", client.connection, Excel, DwnLd_Default), nullptr);
    EXPECT_EQ(Shape(client.Queued("111")), "-FL-M |||111|");
    EXPECT_TRUE(client.critical.empty());
  });
}

// One task cannot be queued for two outputs at the same time. The first request keeps its run, and
// the later one is told through an ended run with the outcome kOutcomeNotQueued, whichever of the
// two was the job.
TEST_F(DownloadRequests, AJobLeavesItsTaskQueuedAloneForAnotherOutputToThatRequest) {
  WithClient([&](RequestClient& client) {
    ASSERT_NE(client.downloader->DownloadReport("113", client.connection, Raw, DwnLd_Default), nullptr);
    std::vector<TaskRun> ended;
    // The callback keeps a reference to the local vector, so it has to be taken off again with
    // nullptr before the vector goes out of scope. Taking it off right after the request also
    // keeps later ends out of the count.
    Runs().OnEnded([&](const TaskRun& run) { ended.push_back(run); });
    EXPECT_EQ(Ids(client.downloader->DownloadReportGroup("11", client.connection, Excel, DwnLd_Default)),
              (std::vector<std::string>{"111", "112"}));
    Runs().OnEnded(nullptr);
    // The waiting raw download keeps its place at the front, and the job's two tasks line up
    // behind it.
    EXPECT_EQ(client.QueuedKeys(), (std::vector<std::string>{"113", "111", "112"}));
    EXPECT_EQ(client.Queued("113")->OutputType(), Raw) << "what its own request asked for";
    EXPECT_EQ(Shape(client.Queued("113")), "-FLJ- |||113|") << "not taken into the job";
    // With 113 out of the job, 112 is the last task handed on, so it takes over "J". It has "M" as
    // well, since its destination takes mail.
    EXPECT_EQ(Shape(client.Queued("112")), "-FLJM |||112|") << "the job's mail goes at its last report";
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].task, "113");
    EXPECT_EQ(ended[0].outcome, kOutcomeNotQueued);
    EXPECT_EQ(ended[0].reason, "it is queued already for another output; ask again when it has run; nothing was written on the "
              "server");
    EXPECT_EQ(Rows("SELECT count(*) FROM TASK_STATUS WHERE TASK_ID = 113"), std::vector<std::string>{"0"})
        << "not failed: it runs for the request that queued it";
    // The other way round: a single request for raw data of the job's task
    // is told so, not handed the job's workbook run.
    ended.clear();
    Runs().OnEnded([&](const TaskRun& run) { ended.push_back(run); });
    // A single request that is turned away for this reason gives back null, where the job request
    // above gave back the tasks it could still queue.
    EXPECT_EQ(client.downloader->DownloadReport("111", client.connection, Raw, DwnLd_Default), nullptr);
    Runs().OnEnded(nullptr);
    EXPECT_EQ(client.Queued("111")->OutputType(), Excel);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].outcome, kOutcomeNotQueued);
    EXPECT_EQ(ended[0].reason, "it is queued already for another output; ask again when it has run; nothing was written on the "
              "server");
    EXPECT_TRUE(client.critical.empty());
  });
}

// The report types are changed on the server before the client asks, so the refusal happens while
// the job is being handed on. The job must carry on past 111 and 112 and still count correctly
// what remains.
TEST_F(DownloadRequests, ATaskOfAJobTheEngineRefusesLeavesTheOthersQueued) {
  Rows("UPDATE RG_TASKLIST SET REPORT_TYPE = 'PIE CHART' WHERE ID = 111");
  Rows("UPDATE RG_TASKLIST SET REPORT_TYPE = 'DONUT' WHERE ID = 112");
  WithClient([&](RequestClient& client) {
    std::vector<TaskRun> ended;
    Runs().OnEnded([&](const TaskRun& run) { ended.push_back(run); });
    EXPECT_EQ(Ids(client.downloader->DownloadReportGroup("11", client.connection, Excel, DwnLd_Default)),
              (std::vector<std::string>{"113"}));
    Runs().OnEnded(nullptr);
    EXPECT_EQ(client.QueuedKeys(), (std::vector<std::string>{"113"}));
    // Three tasks were to come and two were refused, so 113 is the one left and gets "J". If
    // refused tasks still counted as remaining, no queued task would end the job.
    EXPECT_EQ(Shape(client.Queued("113")), "-FLJ- |||113|") << "the refused tasks no longer remain";
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].task, "111");
    EXPECT_EQ(ended[0].outcome, kOutcomeNotQueued);
    EXPECT_EQ(ended[0].reason, "unknown report type \"PIE CHART\"");
    EXPECT_TRUE(client.critical.empty());
  });
  // Failed on the server as a failed download is, so the job's end counts
  // them; the task's row names no task, the job's each one refused.
  EXPECT_EQ(Rows("SELECT NVL(TASK_ID, 0) || '|' || NVL(STATUS_CODE, -1) || '|' || STATUS_MESSAGE FROM TASK_STATUS "
                 "WHERE JOB_ID = 11 ORDER BY ROWID"),
            (std::vector<std::string>{
                "0|5|Job Group sent to downloader.", "0|4|Job Group download started",
                "111|4|Download failed (unknown report type \"PIE CHART\")",
                "0|-1|Job Group download failed (Task 111: unknown report type \"PIE CHART\")",
                "112|4|Download failed (unknown report type \"DONUT\")",
                "0|-1|Job Group download failed (Task 111: unknown report type \"PIE CHART\"; Task 112: unknown report "
                "type \"DONUT\")"}));
}

TEST_F(DownloadRequests, AJobLineNamesEveryRefusedTaskWithinTheServersMessage) {
  // Each reason is 20 characters of text, two quotes and a type of 123 characters, 145 in all.
  // Three of them make 435, well over the 255 that a message may have, so the line has to be
  // shortened.
  const std::string type(120, 'Q');
  for (const char* task : {"111", "112", "113"}) {
    Rows("UPDATE RG_TASKLIST SET REPORT_TYPE = '" + type + task + "' WHERE ID = " + task);
  }
  WithClient([&](RequestClient& client) {
    EXPECT_EQ(Ids(client.downloader->DownloadReportGroup("11", client.connection, Excel, DwnLd_Default)),
              std::vector<std::string>{});
  });
  const std::vector<std::string> jobLines =
      Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 11 AND TASK_ID IS NULL ORDER BY ROWID");
  ASSERT_FALSE(jobLines.empty());
  const std::string& last = jobLines.back();
  // size() counts bytes, so the closing ellipsis, three bytes in UTF-8, counts in full towards the
  // 255.
  EXPECT_LE(last.size(), 255u) << last;
  // The task numbers come before the reasons, so shortening the line costs the end of a reason and
  // not the name of a task.
  EXPECT_TRUE(last.starts_with("Job Group download failed (Tasks 111, 112, 113: unknown report type \"QQQ")) << last;
  EXPECT_TRUE(last.ends_with("…)")) << last;
}

// A request's mistake is its requester's: no task's or job's row hears of it.
TEST_F(DownloadRequests, AMapRequestNoTaskOfTheJobCanHonourWritesNothing) {
  WithClient([&](RequestClient& client) {
    std::vector<TaskRun> ended;
    Runs().OnEnded([&](const TaskRun& run) { ended.push_back(run); });
    EXPECT_EQ(Ids(client.downloader->DownloadReportGroup("11", client.connection, Map, DwnLd_Default)),
              std::vector<std::string>{});
    // The two extra arguments make this a request on a job's behalf with one task remaining. It
    // then gives back an empty collection, where a plain single map request for a task that makes
    // none gives back null.
    EXPECT_EQ(Ids(client.downloader->DownloadReport("111", client.connection, Map, DwnLd_Default, 1, true)),
              std::vector<std::string>{});
    Runs().OnEnded(nullptr);
    EXPECT_TRUE(client.QueuedKeys().empty());
    // Three ends come from the job request, for 111, 112 and 113, and the fourth from the request
    // for 111.
    ASSERT_EQ(ended.size(), 4u);
    for (const TaskRun& run : ended) {
      EXPECT_EQ(run.outcome, kOutcomeNotQueued) << run.task;
      EXPECT_EQ(run.reason,
                "a report of type \"TRAFFIC\" and kind \"X\" makes no map; nothing was written on the server");
    }
  });
  // The count covers the job's own lines too: not even "Job Group sent to downloader." may be
  // written when no task can be handed on.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM TASK_STATUS WHERE JOB_ID = 11"), std::vector<std::string>{"0"});
}

// The same rule holds when the tasks are turned away because they wait for raw data: the requester
// hears of all three, the three earlier requests keep their places in the queue, and the job's
// rows stay untouched.
TEST_F(DownloadRequests, AJobRequestWhoseTasksAllWaitForAnotherOutputWritesNothing) {
  WithClient([&](RequestClient& client) {
    for (const char* task : {"111", "112", "113"}) {
      ASSERT_NE(client.downloader->DownloadReport(task, client.connection, Raw, DwnLd_Default), nullptr) << task;
    }
    std::vector<TaskRun> ended;
    Runs().OnEnded([&](const TaskRun& run) { ended.push_back(run); });
    EXPECT_EQ(Ids(client.downloader->DownloadReportGroup("11", client.connection, Excel, DwnLd_Default)),
              std::vector<std::string>{});
    Runs().OnEnded(nullptr);
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(ended[2].reason,
              "it is queued already for another output; ask again when it has run; nothing was written on the server");
    EXPECT_EQ(client.QueuedKeys(), (std::vector<std::string>{"111", "112", "113"}));
  });
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM TASK_STATUS WHERE JOB_ID = 11"), std::vector<std::string>{"0"});
}

// The tasks a request left out keep their rows, which will not end: the job
// ends on the tasks it handed on (and 114's failure on the server).
TEST_F(DownloadRequests, AJobEndsOnTheTasksItsRequestHandedOn) {
  // Reports of kind "X" make no map, as the map test above shows. With kind "G" task 112 becomes
  // the one task of the job that can honour this request.
  Rows("UPDATE RG_TASKLIST SET REPORTKIND = 'G' WHERE ID = 112");
  WithClient([&](RequestClient& client) {
    // The fixture's runs have to write their status here, because the job's end is worked out from
    // the rows of its tasks.
    testing::FixtureRecord().writesStatus = true;
    EXPECT_EQ(Ids(client.downloader->DownloadReportGroup("11", client.connection, Map, DwnLd_Default)),
              std::vector<std::string>{"112"});
    client.time.RunFor(std::chrono::milliseconds(2 * CMain::kQueueTick));
    EXPECT_EQ(testing::FixtureRecord().runs, std::vector<std::string>{"112"});
  });
  EXPECT_EQ(Rows("SELECT NVL(TASK_ID, 0) || '|' || STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 11 ORDER BY ROWID"),
            (std::vector<std::string>{"0|Job Group sent to downloader.", "0|Job Group download started",
                                      "112|Download queued", "112|Done", "0|Job Group download failed"}));
}

// A task whose lookup fails is told so and was not delivered: the tasks
// handed on around it run, and the job's end names it, its row unchanged.
// When no task can be read, the job ends at once.
TEST_F(DownloadRequests, ATaskOfAJobThatCannotBeReadLeavesTheOthersToRunAndFailsTheJob) {
  const std::string notDelivered =
      "the engine could not hand it on (File Decompression error: Data Error); nothing was written for it; job 11 "
      "ends failed, naming it";
  const struct {
    const char* fault;
    std::vector<std::string> handedOn;
    std::vector<std::string> rows;
  } cases[] = {
      {"bad-zlib@TASK_ID = '112'",
       {"111", "113"},
       {"0|Job Group sent to downloader.", "0|Job Group download started", "111|Download queued", "111|Done",
        "113|Download queued", "113|Done", "0|Job Group download failed (Task 112: the engine could not hand it on)"}},
      {"bad-zlib@TASK_ID = '11",
       {},
       {"0|Job Group sent to downloader.", "0|Job Group download started",
        "0|Job Group download failed (Task 111: the engine could not hand it on; Task 112: the engine could not hand "
        "it on; Task 113: the engine could not hand it on)"}},
  };
  for (const auto& c : cases) {
    // Both cases use the same server, so the rows of the first must go before the second is
    // compared with its full list.
    Rows("DELETE FROM TASK_STATUS");
    server_->server().SetFaults({dataserver::ParseFault(c.fault)});
    WithClient([&](RequestClient& client) {
      testing::FixtureRecord().writesStatus = true;
      std::vector<TaskRun> ended;
      Runs().OnEnded([&](const TaskRun& run) { ended.push_back(run); });
      EXPECT_EQ(Ids(client.downloader->DownloadReportGroup("11", client.connection, Excel, DwnLd_Default)),
                c.handedOn)
          << c.fault;
      ASSERT_FALSE(ended.empty());
      EXPECT_EQ(ended[0].outcome, kOutcomeNotQueued);
      EXPECT_EQ(ended[0].reason, notDelivered) << c.fault;
      // The fault is lifted once the request is over and before the ticks, so it strikes the
      // lookups of the request and not the runs that follow.
      server_->server().SetFaults({});
      client.time.RunFor(std::chrono::milliseconds(3 * CMain::kQueueTick));
      Runs().OnEnded(nullptr);
      // In the second case nothing was handed on, so the ticks must run nothing, and the job's
      // failure line has to come from the request itself.
      EXPECT_EQ(testing::FixtureRecord().runs, c.handedOn);
    });
    EXPECT_EQ(Rows("SELECT NVL(TASK_ID, 0) || '|' || STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 11 ORDER BY "
                   "ROWID"),
              c.rows)
        << c.fault;
  }
}

// What one request of a job left out is that request's alone: a later
// request counts the task by its row, which shows the server running it.
TEST_F(DownloadRequests, WhatARequestLeftOutCountsForThatRequestAlone) {
  WithClient([&](RequestClient& client) {
    testing::FixtureRecord().writesStatus = true;
    // An earlier request of the job left 112 out, and the server runs it again.
    HeldJob("11").leftOut = {"112"};
    StatusMsg("11", "112", "Running", "Running", client.connection, false);
    EXPECT_EQ(Ids(client.downloader->DownloadReportGroup("11", client.connection, Excel, DwnLd_Default)),
              (std::vector<std::string>{"111", "113"}));
    client.time.RunFor(std::chrono::milliseconds(3 * CMain::kQueueTick));
    EXPECT_EQ(testing::FixtureRecord().runs, (std::vector<std::string>{"111", "113"}));
  });
  const std::vector<std::string> jobLines =
      Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 11 AND TASK_ID IS NULL ORDER BY ROWID");
  ASSERT_FALSE(jobLines.empty());
  // If the old leftOut entry still counted, 112 would be passed over, and the job would be
  // declared ended once 111 and 113 were done.
  EXPECT_EQ(jobLines.back(), "Job Group download started") << "112 runs: the job has not ended";
}

// A job request's record is its own and its runs': the task it could not
// hand on is named in the job's failure line whatever else failed, and a
// later request of one of its tasks alone, in the same engine, ends the job
// by the rows alone.
TEST_F(DownloadRequests, ARequestsRecordGoesWithItsRuns) {
  server_->server().SetFaults({dataserver::ParseFault("bad-zlib@TASK_ID = '112'")});
  WithClient([&](RequestClient& client) {
    testing::FixtureRecord().writesStatus = true;
    // Task 111 is made to fail when it runs, so that the job has two different failures to name:
    // one from a run and one from the lookup of 112.
    testing::FixtureRecord().behaviour["111"].result = false;
    EXPECT_EQ(Ids(client.downloader->DownloadReportGroup("11", client.connection, Excel, DwnLd_Default)),
              (std::vector<std::string>{"111", "113"}));
    server_->server().SetFaults({});
    client.time.RunFor(std::chrono::milliseconds(3 * CMain::kQueueTick));
    // Set back before the second request, so that 111 succeeds this time and the last job line
    // cannot owe its failure to this run.
    testing::FixtureRecord().behaviour["111"].result = true;
    ASSERT_NE(client.downloader->DownloadReport("111", client.connection, Excel, DwnLd_Default), nullptr);
    client.time.RunFor(std::chrono::milliseconds(3 * CMain::kQueueTick));
    EXPECT_EQ(testing::FixtureRecord().runs, (std::vector<std::string>{"111", "113", "111"}));
  });
  const std::vector<std::string> jobLines =
      Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 11 AND TASK_ID IS NULL ORDER BY ROWID");
  // The first two lines are the request's "sent" and "started". The other three are failure lines,
  // the last of them written after 111 was asked for alone.
  ASSERT_EQ(jobLines.size(), 5u) << ::testing::PrintToString(jobLines);
  EXPECT_TRUE(jobLines[2].starts_with("Job Group download failed (")) << jobLines[2];
  // The entry for 112 stands last, after the reason for 111, so the check holds whatever wording
  // the failed run produced.
  EXPECT_TRUE(jobLines[2].ends_with("; Task 112: the engine could not hand it on)")) << jobLines[2];
  EXPECT_EQ(jobLines[3], "Job Group download failed (Task 112: the engine could not hand it on)");
  // Task 114 failed long ago: the job's rows say failed, without 112.
  EXPECT_EQ(jobLines[4], "Job Group download failed") << "the task alone never asked for 112";
}

// A status whose answer is cut was taken all the same: read back, it is no
// failure of the run, and nothing is written over it.
TEST_F(DownloadRequests, AStatusWhoseAnswerWasCutIsReadBackAndTheRunEndsAsItWent) {
  const struct {
    const char* fault;
    std::vector<std::string> unanswered;  // task|message|became
  } cases[] = {
      {"close-mid-frame@Value=\"Done\"", {"113|Done|shown"}},
      {"close-mid-frame@Value=\"Download queued\"", {}},
  };
  for (const auto& c : cases) {
    Rows("DELETE FROM TASK_STATUS");
    WithClient([&](RequestClient& client) {
      testing::FixtureRecord().writesStatus = true;
      ASSERT_NE(client.downloader->DownloadReport("113", client.connection, Excel, DwnLd_Default), nullptr);
      // Set after the task is queued, so that the fault can strike the statuses the run sends and
      // not the request that queued it.
      server_->server().SetFaults({dataserver::ParseFault(c.fault)});
      std::vector<TaskRun> ended;
      Runs().OnEnded([&](const TaskRun& run) { ended.push_back(run); });
      client.time.RunFor(std::chrono::milliseconds(2 * CMain::kQueueTick));
      Runs().OnEnded(nullptr);
      server_->server().SetFaults({});
      ASSERT_EQ(ended.size(), 1u) << c.fault;
      EXPECT_EQ(ended[0].outcome, kOutcomeDone) << c.fault << ": " << ended[0].reason;
      // The run's list of unanswered statuses is flattened to "task|message|became" for comparing.
      // A cut "Done" is recorded there as "shown", while a cut "Download queued" leaves no entry.
      std::vector<std::string> unanswered;
      for (const Unanswered& u : ended[0].unanswered) unanswered.push_back(u.task + "|" + u.message + "|" + u.became);
      EXPECT_EQ(unanswered, c.unanswered) << c.fault;
      // gtest evaluates the streamed text when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(client.critical.empty()) << c.fault << ": " << client.critical.front().text;
    });
    EXPECT_EQ(Rows("SELECT NVL(TASK_ID, 0) || '|' || STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 11 ORDER BY "
                   "ROWID"),
              (std::vector<std::string>{"113|Download queued", "113|Done", "0|Job Group download failed"}))
        << c.fault;
  }
}

// A task of the job still ahead of its request shows an earlier run's end:
// the job has not ended with it.
TEST_F(DownloadRequests, ATaskStillAheadOfItsJobsRequestKeepsTheJobOpen) {
  WithClient([&](RequestClient& client) {
    // The rows are written directly, without running a task, so all three look ended. What keeps
    // the job open is then the "ahead" entry for 112 alone.
    StatusMsg("11", "111", "Done", "Done", client.connection, false);
    StatusMsg("11", "112", "Done", "Download failed (no spoolfile)", client.connection, false);
    StatusMsg("11", "113", "Done", "Done", client.connection, false);
    HeldJob("11").ahead = {"112"};
    EXPECT_FALSE(SetJobDone("11", client.connection));
    // Ending the request drops what was held for the job, and the same call that refused before
    // now closes it. The single job line read below shows that the refused call wrote nothing.
    RequestOfJobEnded("11");
    EXPECT_TRUE(SetJobDone("11", client.connection));
  });
  EXPECT_EQ(Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 11 AND TASK_ID IS NULL"),
            std::vector<std::string>{"Job Group download failed"});
}

// The job's mail goes with its own last task: when that one is refused, no
// other is made the last, and nothing is mailed.
TEST_F(DownloadRequests, AJobWhoseLastTaskIsRefusedMailsNothing) {
  Rows("UPDATE RG_TASKLIST SET REPORT_TYPE = 'PIE CHART' WHERE ID = 113");
  WithClient([&](RequestClient& client) {
    EXPECT_EQ(Ids(client.downloader->DownloadReportGroup("11", client.connection, Excel, DwnLd_Default)),
              (std::vector<std::string>{"111", "112"}));
    EXPECT_EQ(Shape(client.Queued("111")), "-FL-M |||111|");
    EXPECT_EQ(Shape(client.Queued("112")), "-FL-M |||112|");
  });
}

TEST_F(DownloadRequests, JobsThatCannotBeDownloadedShowTheirLogOrSaySo) {
  WithClient([&](RequestClient& client) {
    // Null for "shown" means that no file may be displayed, and null for "message" that nothing
    // may be said. Job 13 has both null: what happened to it can be read from its status rows
    // alone.
    const struct {
      const char* job;
      const char* shown;    // the log file shown, or nothing
      const char* message;  // what the client is told, or nothing
    } cases[] = {
        {"2", "job two\r\n", nullptr},      // running
        {"12", "job twelve\r\n", nullptr},  // failed without a finished task
        {"13", nullptr, nullptr},           // done, nothing with a spool file
        {"4", nullptr, "Job 4: Only jobs with status of 'Done' can be downloaded."},
    };
    for (const auto& c : cases) {
      client.displayed.clear();
      client.informational.clear();
      EXPECT_EQ(client.downloader->DownloadReportGroup(c.job, client.connection, Excel, DwnLd_Default), nullptr)
          << c.job;
      // This has to be an ASSERT, because the next check reads displayed[0], which does not exist
      // when nothing was shown.
      ASSERT_EQ(client.displayed.size(), c.shown ? 1u : 0u) << c.job;
      if (c.shown) {
        EXPECT_EQ(runtime::testing::ReadFile(client.displayed[0]), c.shown) << c.job;
      }
      EXPECT_EQ(client.informational, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
    EXPECT_EQ(client.downloader->QueueCount(), 0);
    EXPECT_TRUE(client.critical.empty());
  });
  // Job 13 gets its "sent" line before it turns out to have nothing to download, so the second
  // line closes the matter. That one has no status code and reads as -1.
  EXPECT_EQ(Rows("SELECT NVL(STATUS_CODE, -1) || '|' || STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 13"),
            (std::vector<std::string>{"4|Job Group sent to downloader.", "-1|Job Group contains no tasks"}));
  EXPECT_EQ(Rows("SELECT count(*) FROM TASK_STATUS WHERE JOB_ID IN (2, 12)"), std::vector<std::string>{"0"})
      << "showing a log writes no status";
}

TEST_F(DownloadRequests, IdsThatAreNoWholeNumbersAreRefusedBeforeAnythingIsSent) {
  // Spaces or zeros before a number are accepted elsewhere, as in " 111" and "014". Refused here
  // are added text or signs, other notations such as "1e3" and "0x1C", empty or blank ids, and
  // digits outside ASCII.
  const char* const bad[] = {"12 or 1=1", "12'", "", " ", "-12", "1e3", "12;", "0x1C", "١٢"};
  WithClient([&](RequestClient& client) {
    // Cleared once the client is there, so that what was sent while setting it up does not count
    // in the check for an empty list after the block.
    server_->server().ClearRequests();
    for (const char* id : bad) {
      client.critical.clear();
      EXPECT_EQ(client.downloader->DownloadReport(id, client.connection, Excel, DwnLd_Default), nullptr) << id;
      EXPECT_EQ(client.downloader->DownloadReportGroup(id, client.connection, Excel, DwnLd_Default), nullptr) << id;
      EXPECT_FALSE(client.downloader->DownloadLogFile(id, IdIsTask, client.connection)) << id;
      EXPECT_FALSE(client.downloader->DownloadLogFile(id, IdIsJob, client.connection)) << id;
      // Four calls were made with the id, and each must report exactly one error of its own.
      ASSERT_EQ(client.critical.size(), 4u) << id;
      for (const auto& event : client.critical) {
        EXPECT_TRUE(event.text.starts_with("Error: 13 - Type mismatch: id '" + std::string(id) + "'")) << event.text;
      }
    }
    client.critical.clear();
    // Here the id is good and the id type is not one of the two used above. That is another
    // mistake, reported as error 5 and not as 13.
    EXPECT_FALSE(client.downloader->DownloadLogFile("12", static_cast<EIdType>(3), client.connection));
    ASSERT_EQ(client.critical.size(), 1u);
    EXPECT_TRUE(client.critical[0].text.starts_with("Error: 5 - ")) << client.critical[0].text;
    EXPECT_TRUE(client.displayed.empty());
    EXPECT_EQ(client.downloader->QueueCount(), 0);
  });
  EXPECT_EQ(server_->server().Requests(), std::vector<std::string>{});
}

// The queued tasks run on the timer's ticks, one per tick, and leave.
TEST_F(DownloadRequests, QueuedTasksRunOnTheTicks) {
  WithClient([&](RequestClient& client) {
    ASSERT_NE(client.downloader->DownloadReportGroup("11", client.connection, Excel, DwnLd_Default), nullptr);
    // Three ticks for three tasks: with one run per tick this is just enough, so a tick that did
    // nothing would leave 113 in the queue.
    client.time.RunFor(std::chrono::milliseconds(3 * CMain::kQueueTick));
    EXPECT_EQ(testing::FixtureRecord().runs, (std::vector<std::string>{"111", "112", "113"}));
    EXPECT_EQ(client.downloader->QueueCount(), 0);

    // Idle, the engine shuts down; the next request brings it back.
    client.time.RunFor(std::chrono::milliseconds(CMain::kQueueTick + CMain::kIdleShutdownDelay));
    ASSERT_EQ(client.downloader->Main()->DownloaderRef(), nullptr);
    EXPECT_EQ(Ids(client.downloader->DownloadReport("12", client.connection, Excel, DwnLd_Default)),
              std::vector<std::string>{"12"});
    // The request is made on the object the test still holds, and Main must refer to that same
    // object again, not to a new one.
    EXPECT_EQ(client.downloader->Main()->DownloaderRef(), client.downloader);
    client.time.RunFor(std::chrono::milliseconds(CMain::kQueueTick));
    EXPECT_EQ(testing::FixtureRecord().runs.back(), "12");
    EXPECT_TRUE(client.critical.empty());
  });
}

// The same directories, logs and mail set-up, with the server's enterprise option on. The tests
// below therefore see groups, where the plain fixture gives each task by itself.
class EnterpriseRequests : public DownloadRequests {
protected:
  EnterpriseRequests() : DownloadRequests(true) {}
};

// The grouping can come from the request or from the job. DwnLd_EaReportGroup groups by report and
// is recorded as "R", while DwnLd_Default takes the job's own setting, which is "S" for 711.
TEST_F(EnterpriseRequests, ATaskBringsTheFinishedTasksOfItsGroup) {
  WithClient([&](RequestClient& client) {
    EXPECT_EQ(Ids(client.downloader->DownloadReport("101", client.connection, Excel, DwnLd_EaReportGroup)),
              (std::vector<std::string>{"101", "103", "105"}));
    EXPECT_EQ(Shape(client.Queued("101")), "EF--- R|1|LOCAL|11|Daily traffic");
    EXPECT_EQ(Shape(client.Queued("103")), "E---- R|2|NORTH|11|Daily traffic");
    EXPECT_EQ(Shape(client.Queued("105")), "E-L-- R|2|NORTH|11|Daily traffic");
    const std::string guid = client.Queued("101")->EnterpriseInfo()->GUID;
    // The usual text form of a GUID: 32 hexadecimal digits and four hyphens. The members of one
    // group share it, which ties their runs together.
    EXPECT_EQ(guid.size(), 36u) << guid;
    EXPECT_EQ(client.Queued("103")->EnterpriseInfo()->GUID, guid);
    EXPECT_EQ(client.Queued("105")->EnterpriseInfo()->GUID, guid);

    // The job's own setting "s" groups by server; 713 is on the other one.
    EXPECT_EQ(Ids(client.downloader->DownloadReport("711", client.connection, Excel, DwnLd_Default)),
              (std::vector<std::string>{"711", "712"}));
    EXPECT_EQ(Shape(client.Queued("712")), "E-L-- S|1|LOCAL|72|By server");
    EXPECT_NE(client.Queued("712")->EnterpriseInfo()->GUID, guid) << "one identifier per request";

    // A failed task brings the finished ones of its report; alone, it shows
    // its log.
    EXPECT_EQ(Ids(client.downloader->DownloadReport("104", client.connection, Excel, DwnLd_EaReportGroup)),
              std::vector<std::string>{"102"});
    EXPECT_EQ(Ids(client.downloader->DownloadReport("121", client.connection, Excel, DwnLd_EaReportGroup)),
              std::vector<std::string>{"121"});
    EXPECT_EQ(client.displayed.size(), 1u);
    EXPECT_TRUE(client.informational.empty());
    EXPECT_TRUE(client.critical.empty());
  });
}

// DwnLd_Individual rules out a group by the grouping, and Raw rules it out by the output even when
// a group was asked for. Both tasks belong to the group of 101 in the test above, yet they do not
// bring each other or 101.
TEST_F(EnterpriseRequests, AloneOrAsRawDataATaskFormsNoGroup) {
  WithClient([&](RequestClient& client) {
    EXPECT_EQ(Ids(client.downloader->DownloadReport("103", client.connection, Excel, DwnLd_Individual)),
              std::vector<std::string>{"103"});
    EXPECT_EQ(Ids(client.downloader->DownloadReport("105", client.connection, Raw, DwnLd_EaReportGroup)),
              std::vector<std::string>{"105"});
    // The record still names the server and the report, 2 and 11, but group-by, server name and
    // group name stay empty, and there is no GUID.
    EXPECT_EQ(Shape(client.Queued("103")), "-FLJ- |2||11|");
    EXPECT_EQ(Shape(client.Queued("105")), "-FLJ- |2||11|");
    EXPECT_EQ(client.Queued("105")->EnterpriseInfo()->GUID, "");
    EXPECT_EQ(client.QueuedKeys().size(), 2u);
  });
}

TEST_F(EnterpriseRequests, TheGroupsLastTaskEndsTheJobOnlyWhenTheGroupIsWhatRemains) {
  WithClient([&](RequestClient& client) {
    // The number is how many tasks of the job remain, and true makes the request one of a job,
    // which allows mail. The group has three tasks: with 4 remaining one is still to come, so 105
    // gets no "J"; with 3 it does.
    ASSERT_NE(client.downloader->DownloadReport("101", client.connection, Excel, DwnLd_EaReportGroup, 4, true),
              nullptr);
    EXPECT_EQ(Shape(client.Queued("105")), "E-L-M R|2|NORTH|11|Daily traffic");
    // Emptied so that the second request queues the group afresh and its flags cannot be left over
    // from the first.
    client.downloader->ClearQueue();
    ASSERT_NE(client.downloader->DownloadReport("101", client.connection, Excel, DwnLd_EaReportGroup, 3, true),
              nullptr);
    EXPECT_EQ(Shape(client.Queued("101")), "EF--- R|1|LOCAL|11|Daily traffic") << "destination without mail";
    EXPECT_EQ(Shape(client.Queued("103")), "E---M R|2|NORTH|11|Daily traffic");
    EXPECT_EQ(Shape(client.Queued("105")), "E-LJM R|2|NORTH|11|Daily traffic");
  });
}

// Task 101 already brings 103 and 105, so the job must pass over those two when it reaches them.
// That is also why 102 comes last: the whole group is queued before it.
TEST_F(EnterpriseRequests, AJobDownloadAsksForEachTaskOnce) {
  WithClient([&](RequestClient& client) {
    EXPECT_EQ(Ids(client.downloader->DownloadReportGroup("1", client.connection, Excel, DwnLd_Default)),
              (std::vector<std::string>{"101", "103", "105", "102"}));
    EXPECT_EQ(client.QueuedKeys(), (std::vector<std::string>{"101", "103", "105", "102"}));
    EXPECT_EQ(Shape(client.Queued("105")), "E-L-M R|2|NORTH|11|Daily traffic") << "4 remained, the group was 3";
    // One task remains after the group of three, and it is a group of its own: first, last and the
    // last of the job at once.
    EXPECT_EQ(Shape(client.Queued("102")), "EFLJ- R|1|LOCAL|12|Daily traffic");
  });
  // A second lookup would mean that the job asked again for a task its group had already brought.
  EXPECT_EQ(testing::RequestsWith(*server_, "TASK_ID = '103'").size(), 1u) << "only DownloadTask's own lookup";
}

TEST_F(EnterpriseRequests, FailuresOfTheGroup) {
  WithClient([&](RequestClient& client) {
    // A failed job: its finished tasks are downloaded after one message.
    EXPECT_EQ(Ids(client.downloader->DownloadReport("301", client.connection, Excel, DwnLd_Default)),
              std::vector<std::string>{"301"});
    EXPECT_EQ(client.informational,
              std::vector<std::string>{
                  "Task 301: Enterprise Grouping: Some tasks failed. Downloading successful tasks."});
    EXPECT_TRUE(client.critical.empty());

    // No grouping and an unknown one: a reported failure, nothing queued.
    for (const char* id : {"721", "731"}) {
      client.critical.clear();
      EXPECT_EQ(client.downloader->DownloadReport(id, client.connection, Excel, DwnLd_Default), nullptr) << id;
      ASSERT_EQ(client.critical.size(), 1u) << id;
      EXPECT_EQ(client.critical[0].text,
                "Error: 91 - Object variable or With block variable not set\r\nProject: Fetchwork\r\n"
                "Module: CDownloader\r\nRoutine: DownloadReport");
    }

    // The third task's remote server has no row: the two before it stay queued.
    client.critical.clear();
    // Null does not mean that nothing was queued: 741 and 742 were added before 743 failed, and
    // they are not taken back.
    EXPECT_EQ(client.downloader->DownloadReport("741", client.connection, Excel, DwnLd_EaReportGroup), nullptr);
    ASSERT_EQ(client.critical.size(), 1u);
    EXPECT_NE(client.critical[0].text.find("Task 743: Query returned no rows."), std::string::npos)
        << client.critical[0].text;
    EXPECT_EQ(client.QueuedKeys(), (std::vector<std::string>{"301", "741", "742"}));

    // In a job download the job goes on without the task, which is told so.
    client.critical.clear();
    std::vector<TaskRun> ended;
    Runs().OnEnded([&](const TaskRun& run) { ended.push_back(run); });
    // The same task 721 that gave null when asked for alone gives an empty collection here. The
    // error is reported once, the request goes on, and the task's end carries the reason.
    EXPECT_EQ(Ids(client.downloader->DownloadReportGroup("72", client.connection, Excel, DwnLd_Default)),
              std::vector<std::string>{});
    Runs().OnEnded(nullptr);
    ASSERT_EQ(client.critical.size(), 1u) << client.critical.back().text;
    EXPECT_TRUE(client.critical[0].text.ends_with("Routine: DownloadReport")) << client.critical[0].text;
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].reason.starts_with("the engine could not hand it on (")) << ended[0].reason;
    EXPECT_TRUE(ended[0].reason.ends_with("); nothing was written for it; job 72 ends failed, naming it"))
        << ended[0].reason;
  });
  // The last of the job's own lines names the task, so the failure can be seen on the server as
  // well as by the client that asked.
  EXPECT_EQ(Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 72 AND TASK_ID IS NULL ORDER BY ROWID").back(),
            "Job Group download failed (Task 721: the engine could not hand it on)");
}

}  // namespace
}  // namespace webfetchwork
