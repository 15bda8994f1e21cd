// The master queue, the workbook count and the task-type factory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataserver/test_support.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "webfetchwork/cea_group_item.hpp"
#include "webfetchwork/class_registration.hpp"
#include "webfetchwork/test_support.hpp"
#include "webfetchwork/testing/fixture_task_type.hpp"

namespace webfetchwork {
namespace {

using namespace std::chrono_literals;
using testing::FixtureRecord;
using testing::FixtureTaskType;
using testing::InFreshThread;

// With the defaults the task counts as a workbook: an Excel traffic report of kind "X". Tests
// change one argument to leave the counted set.
std::shared_ptr<ITaskType> Task(std::string key, std::string type = "TRAFFIC", EOutputType output = Excel,
                                std::string kind = "X", std::string className = "CTraffic") {
  auto task = std::make_shared<FixtureTaskType>(std::move(className));
  task->Key(key);
  task->ReportType(type);
  task->OutputType(output);
  task->ReportKind(kind);
  return task;
}

class MasterQueue : public ::testing::Test {
protected:
  runtime::testing::TempPrefix prefix_;
};

// The expected numbers include the base of 1 that the first push sets: two counted tasks go 0, 1,
// 2, 3, and a log task alone goes from 0 to 1. They hold only if the thread-local count starts at
// 0, hence a fresh thread for each case.
TEST_F(MasterQueue, WorkbookCountFollowsTheCountedExcelTasks) {
  const struct {
    std::string name;
    std::vector<std::shared_ptr<ITaskType>> pushed;
    int32_t afterPush;
  } cases[] = {
      {"traffic X", {Task("1")}, 2},
      {"two traffic X", {Task("1"), Task("2", "pcmd count")}, 3},
      {"traffic Z", {Task("1", "TRAFFIC", Excel, "z")}, 1},
      {"traffic, empty kind", {Task("1", "TRAFFIC", Excel, "")}, 1},
      {"log output", {Task("1", "TRAFFIC", Log)}, 1},
      {"config entity, scenario, udr", {Task("1", "Config Entity"), Task("2", "CONFIG SCENARIO"), Task("3", "udr")}, 4},
      {"config map, study", {Task("1", "CONFIG MAP"), Task("2", "hom Study")}, 1},
  };
  for (const auto& c : cases) {
    InFreshThread([&] {
      CQueue queue;
      for (const auto& task : c.pushed) EXPECT_TRUE(queue.Push(task)) << c.name;
      EXPECT_EQ(CQueue::WorkbookCount(), c.afterPush) << c.name;
      std::shared_ptr<ITaskType> first;
      EXPECT_TRUE(queue.Pop(first));
      EXPECT_EQ(first, c.pushed.front()) << c.name;
      // Pop takes one off for uncounted tasks too, so the log case ends at 0.
      EXPECT_EQ(CQueue::WorkbookCount(), c.afterPush - 1) << c.name;
      testing::EndEngine();
    });
  }
}

// Follows one queue through duplicates, a replaced key, lookups, removal and popping to the end;
// each step depends on the state the earlier ones left.
TEST_F(MasterQueue, FirstInFirstOutByKeyWithoutRegardToCase) {
  InFreshThread([] {
    CQueue queue;
    const auto a = Task("A1");
    EXPECT_TRUE(queue.Push(a));
    EXPECT_FALSE(queue.Push(Task("a1"))) << "the key is there in another case";
    EXPECT_TRUE(queue.Push(Task("ignored"), "B2")) << "a key given replaces the task's";
    EXPECT_TRUE(queue.Push(Task("C3")));
    EXPECT_TRUE(queue.ItemTaskExists(std::string("b2")));
    EXPECT_FALSE(queue.ItemTaskExists(std::string("D4")));
    EXPECT_EQ(queue.Count(), 3);
    EXPECT_EQ(queue.Item(std::string("c3"))->Key(), "C3");
    // Position 2 is the entry queued as "B2", whose task still carries its own key "ignored".
    // TaskIds below shows the same difference.
    EXPECT_EQ(queue.Item(int32_t{2})->Key(), "ignored");
    EXPECT_EQ(queue.Item(int32_t{9}), nullptr);
    const auto ids = queue.TaskIds();
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.end()), (std::vector<std::string>{"A1", "ignored", "C3"}));

    queue.Remove(std::string("B2"));
    // Removing an unknown key is silent and leaves the count of tasks alone, so only "B2" goes and
    // 3 becomes 2.
    queue.Remove(std::string("nothing"));
    EXPECT_EQ(queue.Count(), 2);
    std::shared_ptr<ITaskType> popped;
    EXPECT_TRUE(queue.Pop(popped));
    EXPECT_EQ(popped, a);
    EXPECT_FALSE(queue.ItemTaskExists(std::string("A1"))) << "a popped task can be queued again";
    EXPECT_TRUE(queue.Pop(popped));
    EXPECT_EQ(popped->Key(), "C3");
    // The three accepted pushes made the workbook count 4, Remove did not change it and two pops
    // brought it to 2. The pop on the empty queue still takes it to 1.
    const int32_t before = CQueue::WorkbookCount();
    EXPECT_TRUE(queue.Pop(popped)) << "an empty queue pops nothing";
    EXPECT_EQ(popped->Key(), "C3") << "the argument stays as it was";
    EXPECT_EQ(CQueue::WorkbookCount(), before - 1);

    // An object without type information is refused and reported.
    testing::ThenEndEngine([&] {
      auto downloader = std::make_shared<CDownloader>();
      // The downloader has to be in place before the push, since its critical-error handler
      // collects the report.
      CGetDownloader::SetDownloader(downloader);
      std::vector<std::string> errors;
      downloader->OnCriticalError([&](int32_t number, const std::string&, const std::string&) {
        errors.push_back(std::to_string(number));
      });
      EXPECT_FALSE(queue.Push(std::make_shared<ITaskType>()));
      // This number is 0x80040259 read as a signed 32-bit integer, the code Push throws for a task
      // whose class name is "Object".
      EXPECT_EQ(errors, std::vector<std::string>{"-2147220903"});
    });
  });
}

// The order goes from A1 B2 C3 to B2 C3 A1 and then to C3 A1 B2, so position 3 holds B2. The
// workbook count stays at 4 through the moves and ends at 1 after three pops.
TEST_F(MasterQueue, ATaskMovedBackComesLastAndIsCountedOnce) {
  InFreshThread([] {
    CQueue queue;
    for (const char* key : {"A1", "B2", "C3"}) queue.Push(Task(key));
    const int32_t count = CQueue::WorkbookCount();
    EXPECT_TRUE(queue.MoveToBack("a1"));
    EXPECT_TRUE(queue.MoveToBack("B2"));
    EXPECT_FALSE(queue.MoveToBack("D4"));
    EXPECT_EQ(CQueue::WorkbookCount(), count);
    EXPECT_EQ(queue.Count(), 3);
    EXPECT_EQ(queue.Item(int32_t{3})->Key(), "B2");
    EXPECT_FALSE(queue.Push(Task("A1"))) << "still queued under its key";
    std::vector<std::string> popped;
    // Count() is tested before Pop because Pop answers true on an empty queue as well; without it
    // the loop would never end.
    for (std::shared_ptr<ITaskType> task; queue.Count() > 0 && queue.Pop(task);) popped.push_back(task->Key());
    EXPECT_EQ(popped, (std::vector<std::string>{"C3", "A1", "B2"}));
    EXPECT_EQ(CQueue::WorkbookCount(), count - 3);
    testing::EndEngine();
  });
}

TEST_F(MasterQueue, ClearCancelsEveryTaskInOrder) {
  std::filesystem::create_directories(testing::DesktopLog().parent_path());
  InFreshThread([] {
    // The record is emptied first so that it holds only the cancels of this test.
    FixtureRecord() = {};
    CQueue queue;
    for (const char* key : {"1", "2", "3"}) queue.Push(Task(key));
    const int32_t count = CQueue::WorkbookCount();
    queue.ClearQ();
    EXPECT_EQ(FixtureRecord().cancels, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(queue.Count(), 0);
    // Clearing differs from popping here: three tasks leave the queue, yet the workbook count
    // stays at 4.
    EXPECT_EQ(CQueue::WorkbookCount(), count);
    testing::EndEngine();
  });
  // The second entry says 3 because ClearQ takes the number before it starts to empty the queue.
  EXPECT_EQ(testing::EntriesWith("(Source: CQueue.ClearQ)"),
            (std::vector<std::string>{"(Fetchwrk)Clear queue called(Source: CQueue.ClearQ)(Diagnostic)",
                                      "(Fetchwrk)3 Tasks cleared from queue(Source: CQueue.ClearQ)(Diagnostic)"}));
}

// The output type Log keeps these UDR tasks out of the workbook count, so it stands at 1 after all
// the pushes. From there 32769 pops reach -32768, and the remaining 2231 of the 35000 overflow,
// are reported and still hand out their tasks.
TEST_F(MasterQueue, PushAndPopStayCheapAtAnyLengthAndNeverStop) {
  std::filesystem::create_directories(testing::DesktopLog().parent_path());
  InFreshThread([] {
    CQueue queue;
    constexpr int kTasks = 70000;  // 35000 pops pass the count's limit
    for (int i = 0; i < kTasks; ++i) ASSERT_TRUE(queue.Push(Task(std::to_string(i), "UDR", Log))) << i;
    // The string argument removes by key through the map; a number would be taken as a position
    // and walk the deque. Taking out every second key leaves dead slots between live ones, which
    // the pops below have to step over.
    for (int i = 0; i < kTasks; i += 2) queue.Remove(std::to_string(i));
    std::shared_ptr<ITaskType> popped;
    for (int i = 1; i < kTasks; i += 2) {
      ASSERT_TRUE(queue.ItemTaskExists(std::to_string(i)));
      ASSERT_TRUE(queue.Pop(popped));
      ASSERT_EQ(popped->Key(), std::to_string(i));
    }
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(CQueue::WorkbookCount(), -32768) << "the 16-bit count stops at its limit";
    testing::EndEngine();
  });
}

// A null collection also answers true, so true does not prove that the entry can be fetched. The
// lookup for "A" finds "a", without regard to case.
TEST(KeyExists, AnswersFalseOnlyForAMissingKey) {
  runtime::KeyedCollection<std::shared_ptr<runtime::Object>> collection;
  EXPECT_FALSE(KeyExists(&collection, runtime::Variant("a")));
  collection.Add(std::make_shared<CEaGroupItem>(), "a");
  EXPECT_TRUE(KeyExists(&collection, runtime::Variant("A")));
  // The element type is spelled out because it cannot be deduced from nullptr.
  EXPECT_TRUE(KeyExists<std::shared_ptr<runtime::Object>>(nullptr, runtime::Variant("a")));
}

// Gives each test its own data server; WithMain then connects an engine to that server's port and
// hands the test its CMain, downloader and connection.
class Factory : public ::testing::Test {
protected:
  Factory() {
    dataserver::ServerOptions options = dataserver::testing::DemoOptions();
    server_ = std::make_unique<dataserver::testing::TestServer>(options);
  }

  // An engine logged in on a fresh thread in virtual time.
  template <class F>
  void WithMain(F&& body) {
    InFreshThread([&] {
      testing::VirtualTime time;
      time.loop().set_watch_grace(10s);
      RegisterWebFetchworkClasses();
      testing::RegisterFixtureTaskTypes();
      FixtureRecord() = {};
      const auto downloader = CGetDownloader::GetDownloader();
      const auto connection = testing::TestConnection("127.0.0.1", server_->Port(), "demo", "demo");
      testing::ThenEndEngine([&] {
        // A failing ASSERT leaves only this lambda, so the test body is skipped when Init fails
        // and Main() is not dereferenced.
        ASSERT_TRUE(downloader->Init(connection));
        downloader->StatusMonitorsActive(-1);
        body(*downloader->Main(), *downloader, connection);
      });
    });
  }

  // Declared before server_, so it exists before the server is started and is destroyed after it.
  runtime::testing::TempPrefix prefix_;
  std::unique_ptr<dataserver::testing::TestServer> server_;
};

// The report type picks the class without regard to case, and the last two rows are types that
// must be refused. Accepted tasks are then read back from the master queue to see that every
// argument arrived.
TEST_F(Factory, PicksTheTaskTypeByReportType) {
  WithMain([](CMain& main, CDownloader& downloader, const std::shared_ptr<storekit::CConnection>& connection) {
    const auto group = std::make_shared<CEaGroupItem>();
    const struct {
      std::string type;
      bool queued;
      std::string className;
    } cases[] = {
        {"traffic", true, "CTraffic"},     {"Cpfail Handoff", true, "CTraffic"}, {"CONFIG MAP", true, "CConfig"},
        {"udr", true, "CUdr"},             {"Hom Study", true, "CQud"},          {"rf call trace study", true, "CQud"},
        {"hom", false, ""},                {"SUMMARY", false, ""},
    };
    int next = 0;
    for (const auto& c : cases) {
      const std::string key = "k" + std::to_string(++next);
      // The last four flags alternate between true and false, so a swap of two neighbours among
      // them shows in the checks below.
      EXPECT_EQ(main.CreateTaskType(key, c.type, Excel, "j", "Done", "msg", connection, true, group, true, false,
                                    true, false, "A"),
                c.queued)
          << c.type;
      if (!c.queued) continue;
      const auto task = downloader.MasterQueue()->Item(key);
      ASSERT_NE(task, nullptr) << c.type;
      EXPECT_EQ(task->ClassName(), c.className) << c.type;
      // The type is matched without regard to case but kept as it was given, so "udr" comes back
      // in lower case.
      EXPECT_EQ(task->ReportType(), c.type);
      EXPECT_EQ(task->JobId(), "j");
      EXPECT_EQ(task->OrigStatusWord(), "Done");
      EXPECT_EQ(task->OrigStatusMsg(), "msg");
      EXPECT_EQ(task->ReportKind(), "A");
      EXPECT_EQ(task->Main().get(), &main);
      EXPECT_EQ(task->Connection(), connection);
      EXPECT_EQ(task->EnterpriseInfo(), group);
      EXPECT_TRUE(task->IsEnterprise() && task->IsFirstEnterprise() && !task->IsLastEnterprise());
      EXPECT_TRUE(task->IsJobEmailed() && !task->IsLastTaskInJob());
    }
    EXPECT_FALSE(main.CreateTaskType("k1", "UDR", Excel, "j", "", "", connection, false, group, false, false, false,
                                     false))
        << "already queued";
    // Six of the eight rows are accepted, and the repeated "k1" adds nothing.
    EXPECT_EQ(downloader.QueueCount(), 6);
  });
  // The creation line is logged for SUMMARY even though the task is refused.
  const auto lines = testing::EntriesWith("*Creating SUMMARY object thread");
  EXPECT_EQ(lines.size(), 1u);
}

// Covers two different refusals: a class that can be created but is no known task type, which
// leaves a critical log line, and one that cannot be created at all, which raises error 429.
TEST_F(Factory, RefusesAClassThatIsNoTaskType) {
  WithMain([](CMain& main, CDownloader& downloader, const std::shared_ptr<storekit::CConnection>& connection) {
    testing::RegisterFixtureTaskTypes("CWrong");
    EXPECT_FALSE(main.CreateTaskType("7", "TRAFFIC", Excel, "j", "", "", connection, false, nullptr, false, false,
                                     false, false));
    EXPECT_EQ(downloader.QueueCount(), 0);
    testing::RegisterFixtureTaskTypes();
    testing::UnregisterFixtureTaskTypes();
    std::vector<std::string> errors;
    // Attached after the first refusal, so the list holds only what task 8 raises. Each entry
    // joins the error number and the task id.
    downloader.OnCriticalError([&](int32_t number, const std::string&, const std::string& task) {
      errors.push_back(std::to_string(number) + " " + task);
    });
    EXPECT_FALSE(main.CreateTaskType("8", "UDR", Excel, "j", "", "", connection, false, nullptr, false, false, false,
                                     false));
    EXPECT_EQ(errors, std::vector<std::string>{"429 8"}) << "a ProgID that cannot be created";
  });
  EXPECT_EQ(testing::EntriesWith("Invalid Task Type"),
            std::vector<std::string>{"(Fetchwrk)CreateTaskType Failed. Invalid Task Type- CWrong TaskID: 7"
                                     "(Source: CMain.CreateTaskType)(Critical)"});
}

// Task 1 has to be queued before the paths are dropped, so that there is something to cancel. Task
// 2 is missing from the cancels because it never got into the queue, and Shutdown must still
// answer true after the core has gone.
TEST_F(Factory, LostDestinationPathsClearTheQueueAndEndTheCore) {
  WithMain([](CMain& main, CDownloader& downloader, const std::shared_ptr<storekit::CConnection>& connection) {
    ASSERT_TRUE(main.CreateTaskType("1", "UDR", Log, "j", "", "", connection, false, nullptr, false, false, false,
                                    false));
    g_DestinationPaths().reset();
    EXPECT_FALSE(main.CreateTaskType("2", "UDR", Log, "j", "", "", connection, false, nullptr, false, false, false,
                                     false));
    EXPECT_EQ(FixtureRecord().cancels, std::vector<std::string>{"1"});
    EXPECT_EQ(downloader.MasterQueue(), nullptr);
    EXPECT_EQ(main.DownloaderRef(), nullptr);
    EXPECT_TRUE(main.Shutdown());
  });
}

}  // namespace
}  // namespace webfetchwork
