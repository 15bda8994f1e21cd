// The engine core's shared spreadsheet instance against real sheetapp
// processes, its enterprise workbook names, and the output server against
// the real emitstation program, in a private prefix.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/class_registry.hpp"
#include "runtime/desktop.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/prefix.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/process_watch.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/remote.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "webfetchwork/class_registration.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

using namespace std::chrono_literals;
using runtime::testing::ErrorRaisedBy;
using runtime::ui::ScriptedPresenter;
using spreadsheet::remote::ApplicationPtr;
using testing::InFreshThread;

// Window states as the spreadsheet's object model numbers them. GetExcel's own constant sits in an
// unnamed namespace, so the test needs its own copy.
constexpr int32_t xlMinimized = -4140;
constexpr int32_t xlNormal = -4143;
// Virtual-key codes of the mouse buttons: GetExcel lets the buttons go through mouse_event, and
// the test reads the result as key states.
constexpr int32_t vkLButton = 1;
constexpr int32_t vkRButton = 2;

// What a test body works with. WithCore fills `critical` from the downloader's event, so an error
// that GetExcel only reports can still be checked.
struct Core {
  std::shared_ptr<CDownloader> downloader;
  std::shared_ptr<CMain> main;
  std::vector<std::string> critical;  // number|text|task
};

// A scripted presenter that runs an action when it shows its first box.
class ActingPresenter : public ScriptedPresenter {
public:
  std::function<void()> OnFirstBox;

protected:
  int32_t Present(const runtime::ui::Dialog& dialog) override {
    // The action is taken out of the member before it runs, so later boxes, or one shown by the
    // action itself, do not run it again. The scripted answer is picked afterwards, so the caller
    // sees the action's effect as soon as the box returns.
    if (OnFirstBox) std::exchange(OnFirstBox, nullptr)();
    return ScriptedPresenter::Present(dialog);
  }
};

class SharedExcel : public ::testing::Test {
protected:
  // Environment variables belong to the whole process and are inherited by the programs it starts,
  // so one left set would change the instances of the tests that follow.
  void TearDown() override {
    ::unsetenv("NERIMO_SHEETAPP_REJECT_INTERACTIVE");
    ::unsetenv("NERIMO_EMITSTATION_FAIL_TASK");
  }

  // An engine core with its downloader on a thread of its own, with a loop
  // in real time in which the calls to the programs wait.
  template <class F>
  void WithCore(F&& body) {
    // g_ExcelIsNew and g_ExcelReused are thread_local, so on a new thread both begin as false,
    // whatever an earlier core left in them.
    InFreshThread([&] {
      runtime::EventLoop loop;
      std::filesystem::create_directories(testing::DesktopLog().parent_path());
      RegisterWebFetchworkClasses();
      Core core{std::make_shared<CDownloader>(), std::make_shared<CMain>(), {}};
      CGetDownloader::SetDownloader(core.downloader);
      core.main->DownloaderRef(core.downloader);
      // The handler holds `core` by reference, which is good only because the body and the end of
      // the engine both run before this lambda returns.
      core.downloader->OnCriticalError([&](int32_t number, const std::string& text, const std::string& task) {
        core.critical.push_back(std::to_string(number) + "|" + text + "|" + task);
      });
      testing::ThenEndEngine([&] {
        body(core);
        // The core is let go while the loop still exists, because giving up the instance makes
        // further calls to its process. A body must not keep the CMain beyond its own end.
        core.main.reset();
      });
    });
  }

  // Spelled out again instead of shared with GetExcel, so that a change to the wording shown to
  // the user makes a test fail.
  static std::string BusyText() {
    const std::string pad(15, ' ');
    return "Excel is currently busy.  \r\n\r\nPlease correct the problem in Excel, return to this form, and select "
           "OK\r\n\r\nPossible solutions in Excel are: \r\n" +
           pad + "- exit edit mode\r\n" + pad + "- release focus of menu item\r\n" + pad +
           "- release focus of scroll bar\r\n" + pad + "- exit formula editor";
  }

  // Counts entries, not occurrences: an entry that holds `part` twice adds one.
  static size_t Count(const std::vector<std::string>& entries, std::string_view part) {
    size_t found = 0;
    for (const auto& entry : entries) found += entry.find(part) != std::string::npos ? 1 : 0;
    return found;
  }

  // The calls emitstation recorded.
  std::vector<nlohmann::json> RecordedCalls() {
    // One JSON object per line, in call order. When there is no file the result is empty, and a
    // line that is not JSON throws out of the test.
    std::vector<nlohmann::json> calls;
    std::ifstream in(runtime::Prefix() / "emitstation" / "calls.jsonl");
    for (std::string line; std::getline(in, line);) calls.push_back(nlohmann::json::parse(line));
    return calls;
  }

  // Lives as long as the fixture, not the core, so the log and the recorded calls can still be
  // read once WithCore has returned. Two WithCore calls in one test share it.
  runtime::testing::TempPrefix prefix_;
};

TEST_F(SharedExcel, TheFirstCallStartsAMinimizedInstanceAndLaterCallsReuseIt) {
  WithCore([&](Core& core) {
    // Keeps windows and keys in memory, so the test can press a button and see whether GetExcel
    // let it go.
    runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> windows;
    const ApplicationPtr first = core.main->GetExcel();
    ASSERT_TRUE(first);
    EXPECT_TRUE(g_ExcelIsNew());
    EXPECT_FALSE(g_ExcelReused());
    EXPECT_EQ(first->WindowState(), xlMinimized);
    EXPECT_EQ(first->Caption(), "Downloading");
    EXPECT_NE(runtime::ui::FindWindow("XLMAIN", "Downloading"), 0);

    std::string caption = "Task 42 report";
    // A held instance goes through the same steps as a new one. It is minimized here, so the
    // window search is skipped, and only the last step changes the caption.
    EXPECT_EQ(core.main->GetExcel(caption), first);
    EXPECT_FALSE(g_ExcelIsNew());
    EXPECT_TRUE(g_ExcelReused());
    EXPECT_EQ(first->Caption(), caption);

    // A shown instance in front is searched and has the buttons released;
    // a minimized one is left alone.
    first->WindowState(xlNormal);
    first->Visible(true);
    windows->Keys().Press(vkLButton);
    windows->Keys().Press(vkRButton);
    // With the window state normal, GetExcel sets a temporary caption, finds the window by it,
    // sees that it is in front and releases both buttons. It then minimizes the instance, which is
    // why the next call leaves the button pressed.
    ASSERT_EQ(core.main->GetExcel(), first);
    EXPECT_FALSE(windows->Keys().IsKeyDown(vkLButton));
    EXPECT_FALSE(windows->Keys().IsKeyDown(vkRButton));
    windows->Keys().Press(vkLButton);
    ASSERT_EQ(core.main->GetExcel(), first);
    EXPECT_TRUE(windows->Keys().IsKeyDown(vkLButton));
    EXPECT_TRUE(core.critical.empty());
  });
  const auto entries = testing::LoggedEntries(testing::DesktopLog());
  // One creation entry for four GetExcel calls: the other three reused the instance. The 32 spaces
  // are the indent that Note puts before the text.
  EXPECT_EQ(Count(entries, std::string(32, ' ') + "*Creating New Excel.(Source: CMain.GetExcel)(Diagnostic)"), 1u);
  EXPECT_EQ(Count(entries, std::string(32, ' ') + "*Excel Creation Succeeded.(Source: CMain.GetExcel)(Diagnostic)"),
            1u);
}

TEST_F(SharedExcel, AnInstanceClosedByTheUserIsReplacedOnce) {
  WithCore([&](Core& core) {
    const ApplicationPtr first = core.main->GetExcel();
    ASSERT_TRUE(first);
    // Asked for while the instance still runs, since an ended process can no longer answer.
    const auto pid = static_cast<pid_t>(first->ProcessId());
    ASSERT_TRUE(runtime::ui::PostCloseRequest(runtime::ui::FindWindow("XLMAIN", "Downloading")));
    ASSERT_TRUE(runtime::testing::EndsWithin(pid, 10s));

    std::string caption = "Given caption";
    // The held reference fails at its first step with the server-unavailable error. As
    // m_ExcelRetries is 0, GetExcel drops the instance, raises the count to 1 and calls itself
    // with an empty caption, so "Given caption" is lost. Success sets the count back to 0.
    const ApplicationPtr second = core.main->GetExcel(caption);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Caption(), "Downloading") << "the reconnection asks with an empty caption";
    EXPECT_TRUE(g_ExcelIsNew());
    EXPECT_FALSE(g_ExcelReused());
  });
  EXPECT_EQ(Count(testing::LoggedEntries(testing::DesktopLog()), "Downloader lost reference to Excel error."), 1u);
}

TEST_F(SharedExcel, ASecondLossBeforeASuccessShowsTheBoxes) {
  WithCore([&](Core& core) {
    const ApplicationPtr first = core.main->GetExcel();
    ASSERT_TRUE(first);
    const auto pid = static_cast<pid_t>(first->ProcessId());
    ASSERT_TRUE(runtime::ui::PostCloseRequest(runtime::ui::FindWindow("XLMAIN", "Downloading")));
    ASSERT_TRUE(runtime::testing::EndsWithin(pid, 10s));

    // The replacement is busy at once, and dies while the first box shows.
    ::setenv("NERIMO_SHEETAPP_REJECT_INTERACTIVE", "1", 1);
    runtime::ui::ScopedPresenter<ActingPresenter> presenter;
    pid_t replacement = 0;
    // The first instance has ended by now, so the XLMAIN window found here is the replacement's. A
    // failed ASSERT leaves only this action, not the test.
    presenter->OnFirstBox = [&] {
      for (const auto& window : runtime::ui::DesktopWindows()) {
        if (window.ClassName == "XLMAIN") replacement = static_cast<pid_t>(window.ProcessId);
      }
      ASSERT_NE(replacement, 0);
      ::kill(replacement, SIGKILL);
      ASSERT_TRUE(runtime::testing::EndsWithin(replacement, 10s));
    };
    // Answers in the order of the boxes: OK to the rejection message, OK to try again, OK to the
    // message about the lost process, Cancel to give up. The second loss gets boxes because
    // m_ExcelRetries is already 1 from the first, and only a successful GetExcel clears it.
    presenter->Queue(runtime::ui::vbOK);
    presenter->Queue(runtime::ui::vbOK);
    presenter->Queue(runtime::ui::vbOK);
    presenter->Queue(runtime::ui::vbCancel);
    EXPECT_FALSE(core.main->GetExcel());
    const auto dialogs = presenter->Dialogs();
    ASSERT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(dialogs[0].Text, "-2147418111: Call was rejected by callee.");
    EXPECT_EQ(dialogs[1].Title, "Excel busy error");
    EXPECT_EQ(dialogs[2].Text.rfind("462: ", 0), 0u) << dialogs[2].Text;
    EXPECT_EQ(dialogs[3].Title, "Excel busy error");
  });
  const auto entries = testing::LoggedEntries(testing::DesktopLog());
  // Two instances were lost, but only the first loss took the silent reconnection that writes this
  // entry.
  EXPECT_EQ(Count(entries, "Downloader lost reference to Excel error."), 1u);
  EXPECT_EQ(Count(entries, "Excel busy error.(Source: CMain.GetExcel)(Critical)"), 1u);
}

TEST_F(SharedExcel, ABusyInstanceAsksTheUserToFreeIt) {
  struct Case {
    const char* name;
    std::vector<int32_t> answers;
    bool ready;
  };
  // The first answer closes the error message, the second answers the busy box. OK repeats the
  // rejected step, which then succeeds, so both cases show exactly two boxes.
  for (const Case& c : {Case{"OK", {runtime::ui::vbOK, runtime::ui::vbOK}, true},
                        Case{"Cancel", {runtime::ui::vbOK, runtime::ui::vbCancel}, false}}) {
    WithCore([&](Core& core) {
      ::setenv("NERIMO_SHEETAPP_REJECT_INTERACTIVE", "1", 1);
      runtime::ui::ScopedPresenter<ScriptedPresenter> presenter;
      for (const int32_t answer : c.answers) presenter->Queue(answer);
      const ApplicationPtr app = core.main->GetExcel();
      ::unsetenv("NERIMO_SHEETAPP_REJECT_INTERACTIVE");
      EXPECT_EQ(static_cast<bool>(app), c.ready) << c.name;
      const auto dialogs = presenter->Dialogs();
      ASSERT_EQ(dialogs.size(), 2u) << c.name;
      EXPECT_EQ(dialogs[0].Text, "-2147418111: Call was rejected by callee.");
      EXPECT_EQ(dialogs[0].Style, runtime::ui::vbOKOnly);
      EXPECT_EQ(dialogs[1].Title, "Excel busy error");
      EXPECT_EQ(dialogs[1].Text, BusyText());
      EXPECT_EQ(dialogs[1].Style, runtime::ui::vbOKCancel | runtime::ui::vbExclamation);
      if (app) {
        EXPECT_EQ(app->Caption(), "Downloading");
        EXPECT_EQ(app->WindowState(), xlMinimized);
        // The steps switch input off and then on again, so a retry after the rejection must still
        // end with it on.
        EXPECT_TRUE(app->Interactive());
      }
      // What was held before the call is still held: nothing, here.
      EXPECT_EQ(core.main->GetExcel() == app, c.ready) << c.name;
    });
  }
  // Both cases write to the same log, and only Cancel reaches this entry.
  EXPECT_EQ(Count(testing::LoggedEntries(testing::DesktopLog()), "Excel busy error.(Source: CMain.GetExcel)(Critical)"),
            1u);
}

TEST_F(SharedExcel, APresenterThatCannotAskGivesUpOnABusyInstance) {
  WithCore([&](Core& core) {
    ::setenv("NERIMO_SHEETAPP_REJECT_INTERACTIVE", "1", 1);
    std::ostringstream shown;
    runtime::ui::ScopedPresenter<runtime::ui::NoninteractivePresenter> presenter(shown);
    // Cancel is the default button for such a presenter. Had it answered OK, the repeated step
    // would have succeeded and GetExcel would have returned an instance.
    EXPECT_FALSE(core.main->GetExcel());
    EXPECT_NE(shown.str().find("Excel is currently busy."), std::string::npos) << shown.str();
  });
}

TEST_F(SharedExcel, WithoutTheProgramTheFailureIsReported) {
  WithCore([&](Core& core) {
    spreadsheet::remote::RegisterApplicationClass("no-such-sheetapp");
    EXPECT_FALSE(core.main->GetExcel());
    // The flag is set before the creation is tried, so it tells of the attempt, not of its
    // success.
    EXPECT_TRUE(g_ExcelIsNew());
    ASSERT_EQ(core.critical.size(), 1u);
    EXPECT_NE(core.critical[0].find("Routine: GetExcel"), std::string::npos) << core.critical[0];
  });
}

TEST_F(SharedExcel, AReportAMacroShowsReachesTheWebClient) {
  // A macro workbook listing the test build's own module.
  const auto book = std::make_shared<spreadsheet::Application>()->Workbooks()->Add();
  book->CustomProperty("MacroModules", "TestHost");
  const std::string path = (prefix_.Path() / "TestHost.xlsx").string();
  // 51 is the file format number of an .xlsx workbook without macros; the module is named by the
  // property alone.
  book->SaveAs(path, 51);
  WithCore([&](Core& core) {
    // Must come before GetExcel, which creates its instance from the class registered at that
    // moment.
    spreadsheet::remote::RegisterApplicationClass("sheetapp_testhost");
    std::vector<std::string> displayed;
    core.downloader->OnDisplayFile([&](std::string& file) { displayed.push_back(file); });
    const ApplicationPtr app = core.main->GetExcel();
    ASSERT_TRUE(app);
    app->Workbooks()->Open(path);
    app->Run("TestHost.xlsx!TestHost.WaitOneSecond");
    // The path goes from the instance's OnDisplay handler through the core's downloader to this
    // list. It is checked right after Run, so it must have arrived by the time Run returns.
    EXPECT_EQ(displayed, std::vector<std::string>{"waiting"});
  });
}

TEST_F(SharedExcel, EnterpriseWorkbookNamesKeepTheFirstNamePerGroup) {
  WithCore([&](Core& core) {
    CMain& main = *core.main;
    EXPECT_EQ(main.GetEnterpriseWorkbookName("G1"), "") << "before any save";
    // No collection exists before the first save, so removing must cope with a null one just as
    // reading does.
    main.RemoveEnterpriseWorkbook("G1");
    std::string first = "Group One";
    std::string second = "Other";
    main.SaveEnterpriseWorkbookName(first, "G1");
    // Keys match without regard to case: "g1" is found as "G1", so "Other" is not stored and
    // "Group One" stays.
    main.SaveEnterpriseWorkbookName(second, "g1");
    EXPECT_EQ(main.GetEnterpriseWorkbookName("G1"), "Group One");
    EXPECT_EQ(main.GetEnterpriseWorkbookName("G2"), "");
    main.SaveEnterpriseWorkbookName(second, "G2");
    main.RemoveEnterpriseWorkbook("G1");
    EXPECT_EQ(main.GetEnterpriseWorkbookName("G1"), "");
    EXPECT_EQ(main.GetEnterpriseWorkbookName("G2"), "Other");
  });
}

// Counts the Initialize calls and fails them.
class FailingServer : public runtime::Object {
public:
  // Static because the class registry makes the object and the test never holds it as a
  // FailingServer. It must be zeroed before use.
  static inline int initializeCalls = 0;
  runtime::Variant Invoke(std::string_view member, std::vector<runtime::Variant>& args) override {
    if (member == "Initialize") {
      ++initializeCalls;
      runtime::RaisePlatformError(5, "FailingServer", "refused");
    }
    return runtime::Object::Invoke(member, args);
  }
};

TEST_F(SharedExcel, TheOutputServerIsCreatedAndInitialisedOnce) {
  WithCore([&](Core& core) {
    const auto server = core.main->GetOutputServer();
    ASSERT_TRUE(server);
    EXPECT_EQ(core.main->GetOutputServer(), server);
  });
  const auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["member"], "Initialize");

  WithCore([&](Core& core) {
    // Takes the place of the class that WithCore registered, and so must run before the first
    // GetOutputServer of this core.
    runtime::RegisterClass("Emitstation.COutputServer", [] { return std::make_shared<FailingServer>(); });
    FailingServer::initializeCalls = 0;
    // GetOutputServer stores the object before it calls Initialize, so the error leaves it held.
    // The second call finds it, skips Initialize and returns it, and the count stays at 1.
    EXPECT_EQ(runtime::testing::ErrorOf([&] { core.main->GetOutputServer(); }), 5);
    EXPECT_TRUE(core.main->GetOutputServer()) << "kept although Initialize failed";
    EXPECT_EQ(FailingServer::initializeCalls, 1);
  });
}

// The sixteen arguments of DoOutput in their fixed order. The port is text, so that a case can
// pass one that is not a number.
std::vector<runtime::Variant> DoOutputArguments(int32_t flags, std::string taskId, std::string port = "6444") {
  return {flags,        "127.0.0.1", port,        "demo",          "secret-pwd", runtime::Variant("/srv/out"),
          "10",         "30",        "15",        int32_t{3},      int32_t{0},   "line 1\r\nline 2\r\n",
          "Cell Daily", taskId,      "9",         "0123456789ABCDEF0123456789ABCDEF"};
}

TEST_F(SharedExcel, OutputServerCallsAreRecordedWithoutThePassword) {
  WithCore([&](Core& core) {
    const auto server = core.main->GetOutputServer();
    auto args = DoOutputArguments(0, "41");
    runtime::CallByName(server, "DoOutput", args);
    EXPECT_TRUE(core.critical.empty());
  });
  const auto calls = RecordedCalls();
  // The first record is the Initialize made by GetOutputServer, so DoOutput is the second.
  ASSERT_EQ(calls.size(), 2u);
  const auto& call = calls[1];
  EXPECT_EQ(call["member"], "DoOutput");
  EXPECT_EQ(call["args"]["flags"], 0);
  EXPECT_EQ(call["args"]["taskId"], "41");
  // Only lengths are recorded: the password argument has 10 characters, and the report is two
  // lines of 6 characters, each with a 2-byte line end, which makes 16 bytes.
  EXPECT_EQ(call["args"]["passwordLength"], 10);
  EXPECT_EQ(call["args"]["reportBytes"], 16);
  EXPECT_FALSE(call.contains("error"));
  // Searches the raw text, so the password would be found under whatever field it had been
  // written.
  EXPECT_EQ(runtime::testing::ReadFile(runtime::Prefix() / "emitstation" / "calls.jsonl").find("secret-pwd"),
            std::string::npos);
}

TEST_F(SharedExcel, OutputServerFailuresReachTheClientAsCriticalErrors) {
  ::setenv("NERIMO_EMITSTATION_FAIL_TASK", "77", 1);
  WithCore([&](Core& core) {
    // The server inherits the environment when it starts, so the variable naming the failing task
    // has to be set before this call.
    const auto server = core.main->GetOutputServer();
    const struct {
      std::vector<runtime::Variant> args;
      std::string task;
    } cases[] = {
        {DoOutputArguments(2, "77"), "77"},
        {DoOutputArguments(3, "78"), "78"},
        {DoOutputArguments(6, "79", "port"), "79"},
    };
    for (const auto& c : cases) {
      // Emptied for each case, so that the size check proves one event per failure, not two or
      // none.
      core.critical.clear();
      auto args = c.args;
      const runtime::ComError error = ErrorRaisedBy([&] { runtime::CallByName(server, "DoOutput", args); });
      ASSERT_EQ(core.critical.size(), 1u) << c.task;
      // The caller's error and the client's event must agree in number and text; the event adds
      // the task id taken from the arguments.
      EXPECT_EQ(core.critical[0], std::to_string(error.Number()) + "|" + error.Description() + "|" + c.task);
    }
    // A call it cannot read is answered with an error, and the server goes on.
    std::vector<runtime::Variant> few{int32_t{0}};
    // 450 is the runtime's "wrong number of arguments" error: one argument was passed where
    // sixteen are expected.
    EXPECT_EQ(runtime::testing::ErrorOf([&] { runtime::CallByName(server, "DoOutput", few); }), 450);
    auto good = DoOutputArguments(4, "80");
    runtime::CallByName(server, "DoOutput", good);

    // The server cannot record the call: the failure the user sees is still the output's own.
    const std::filesystem::path record = runtime::Prefix() / "emitstation" / "calls.jsonl";
    std::filesystem::remove(record);
    // A folder with the record's name cannot be opened for writing, so recording fails while the
    // output itself is still tried.
    std::filesystem::create_directories(record);
    core.critical.clear();
    auto failing = DoOutputArguments(2, "77");
    const runtime::ComError error = ErrorRaisedBy([&] { runtime::CallByName(server, "DoOutput", failing); });
    // Automation errors of a component's own start at 0x80040000, which is -2147221504 as a signed
    // number, so the expected value is -2147220504. The cast comes first to keep the sum signed.
    EXPECT_EQ(error.Number(), static_cast<int32_t>(0x80040000u) + 1000) << error.Description();
    ASSERT_EQ(core.critical.size(), 1u);
    EXPECT_EQ(core.critical[0], std::to_string(error.Number()) + "|" + error.Description() + "|77");
  });
}

}  // namespace
}  // namespace webfetchwork
