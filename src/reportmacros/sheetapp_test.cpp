// The program sheetapp as the engine reaches it: real processes started by
// CreateObject("Excel.Application"), the test build with its run log.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "reportmacros/macro_folder.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/com_error.hpp"
#include "runtime/desktop.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/ipc.hpp"
#include "runtime/prefix.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/process_watch.hpp"
#include "runtime/testing/scoped_env.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/unix_socket.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/remote.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"

namespace reportmacros {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using runtime::Variant;
using runtime::testing::ErrorOf;
using runtime::testing::ErrorRaisedBy;
using spreadsheet::remote::ApplicationPtr;

// The test build of the program, which adds the TestHost macro module used below.
constexpr const char* kTestHost = "sheetapp_testhost";

// Each test has its own prefix and macro folder and starts real processes through Create. A
// process lives as long as some proxy to it is held, so the tests' local variables decide when it
// ends.
class SheetAppTest : public ::testing::Test {
protected:
  void SetUp() override {
    spreadsheet::remote::RegisterApplicationClass(kTestHost);
    InstallMacroFolder(install_);
  }
  // The class registry is shared by the whole test program, so the registration must not outlive
  // the test.
  void TearDown() override { runtime::UnregisterClass("Excel.Application"); }

  static ApplicationPtr Create() {
    // CreateObject returns a general object. The cast gives the typed proxy, and an empty result
    // is turned into an exception so that no test goes on with a null pointer.
    auto app = std::dynamic_pointer_cast<spreadsheet::remote::Application>(runtime::CreateObject("Excel.Application"));
    if (!app) throw std::runtime_error("CreateObject gave no application");
    return app;
  }

  // A macro workbook listing the test build's own module.
  fs::path TestHostBook() {
    const fs::path path = prefix_.Path() / "TestHost.xlsx";
    // Built by an application inside the test process, so making the file starts no second
    // program.
    const auto local = std::make_shared<spreadsheet::Application>();
    const auto book = local->Workbooks()->Add();
    // Run finds a module only if the workbook lists it in this property. BrinMain.XLS does not
    // list TestHost, and a call through it is refused with 1004.
    book->CustomProperty("MacroModules", "TestHost");
    book->SaveAs(path.string(), 51);
    return path;
  }

  // Comes first because `install_` and `macros_` are paths below it.
  runtime::testing::TempPrefix prefix_;
  runtime::EventLoop loop_;
  fs::path install_ = prefix_.Path() / "install";
  fs::path macros_ = install_ / "SystemMacros";
};

TEST_F(SheetAppTest, EachCreationIsAProcessThatEndsWithItsLastProxy) {
  ApplicationPtr first = Create();
  ApplicationPtr second = Create();
  const auto firstPid = static_cast<pid_t>(first->ProcessId());
  const auto secondPid = static_cast<pid_t>(second->ProcessId());
  EXPECT_NE(firstPid, secondPid);
  EXPECT_NE(first->Service(), second->Service());

  // This proxy belongs to the first process and outlives the application proxy, which is released
  // on the next line.
  auto books = first->Workbooks();
  first.reset();
  EXPECT_EQ(books->Count(), 0) << "a proxy still held keeps the process";
  books.reset();
  EXPECT_TRUE(runtime::testing::EndsWithin(firstPid, 10s));
  // The second process still answers after the first has gone, so the two share no lifetime.
  EXPECT_FALSE(second->Visible());
  second.reset();
  EXPECT_TRUE(runtime::testing::EndsWithin(secondPid, 10s));
  // Each process's files go with it: the service names are never used again.
  for (const auto& entry : fs::directory_iterator(runtime::RunDir())) {
    // Looks at the names in the run folder, so a socket, start lock or empty error log left by
    // either process would be found.
    EXPECT_EQ(entry.path().filename().string().find("sheetapp-"), std::string::npos) << entry.path();
  }
}

// The mail transport and the libraries it draws in come with the first
// message sent: the program starts without them.
TEST_F(SheetAppTest, TheProgramStartsWithoutTheMailTransport) {
  // Replaces the registration made in SetUp: the question is what the real program loads, not the
  // test build.
  spreadsheet::remote::RegisterApplicationClass("sheetapp");
  ApplicationPtr app = Create();
  // On Linux this file lists the libraries mapped into the process at this moment.
  const std::string maps =
      runtime::testing::ReadFile(fs::path("/proc") / std::to_string(app->ProcessId()) / "maps");
  // Finding libc first proves that the list was really read. An empty text would pass the libcurl
  // check for the wrong reason.
  ASSERT_NE(maps.find("libc.so"), std::string::npos) << maps;
  EXPECT_EQ(maps.find("libcurl"), std::string::npos) << maps;
}

TEST_F(SheetAppTest, TheProgramInstallsTheMacroFolderAndEnds) {
  const fs::path folder = prefix_.Path() / "other install";
  // The folder name has a space in it, so the quotes are needed to keep it one argument.
  const std::string command = "'" + runtime::ProgramPath("sheetapp").string() + "' --install-macros '" +
                              folder.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(fs::exists(folder / "SystemMacros" / "Apmacro" / "cfgrpt.xls"));
  EXPECT_TRUE(fs::exists(folder / "SystemMacros" / "BrinPM.XLS"));
}

TEST_F(SheetAppTest, TheMainWindowCarriesTheCaptionAndIsHiddenUntilFullyVisibleRuns) {
  ApplicationPtr app = Create();
  const std::string caption = "Beginning Download of Reports...";
  app->Caption(caption);
  EXPECT_EQ(app->Caption(), caption);
  // The window is looked up from the test's process by class and caption, so a hit means the
  // caption reached the real window and not just the property.
  const runtime::ui::WindowHandle window = runtime::ui::FindWindow("XLMAIN", caption);
  ASSERT_NE(window, 0);
  EXPECT_FALSE(runtime::ui::IsWindowVisible(window));
  EXPECT_EQ(runtime::ui::GetForegroundWindow(), 0);

  app->Caption("");
  // An empty caption falls back to the program's name. The lookup after it returns the same
  // handle, so the window was renamed and not created anew.
  EXPECT_EQ(app->Caption(), "sheetapp");
  EXPECT_EQ(runtime::ui::FindWindow("XLMAIN", "sheetapp"), window);
  // Sets a state that differs from the one expected after the macro, so that the last check proves
  // the macro changed it.
  app->WindowState(-4140);
  EXPECT_EQ(app->WindowState(), -4140);

  app->Workbooks()->Open((macros_ / "BrinMain.XLS").string());
  // One macro call has to do all that follows: show the window, bring it to the foreground and
  // change its state.
  app->Run("BrinMain.xls!MainModule.FullyVisible");
  EXPECT_TRUE(runtime::ui::IsWindowVisible(window));
  EXPECT_EQ(runtime::ui::GetForegroundWindow(), window);
  EXPECT_TRUE(app->Visible());
  EXPECT_EQ(app->WindowState(), -4143);
}

TEST_F(SheetAppTest, ACloseRequestEndsTheProcessAndItsProxyIsLostForGood) {
  ApplicationPtr app = Create();
  const auto pid = static_cast<pid_t>(app->ProcessId());
  // No caption is given, so the class alone selects the window.
  const runtime::ui::WindowHandle window = runtime::ui::FindWindow("XLMAIN", std::nullopt);
  ASSERT_NE(window, 0);
  ASSERT_TRUE(runtime::ui::PostCloseRequest(window));
  // The process must be gone before the next calls, or they could still be answered.
  ASSERT_TRUE(runtime::testing::EndsWithin(pid, 10s));

  const runtime::ComError lost = ErrorRaisedBy([&] { app->Visible(); });
  EXPECT_EQ(lost.Number(), runtime::errRemoteServerUnavailable);
  EXPECT_EQ(ErrorOf([&] { app->Workbooks(); }), runtime::errRemoteServerUnavailable);
  // The failed calls must not have started a new server under the old name, so nothing may be
  // listening on its socket.
  EXPECT_FALSE(runtime::ConnectSocket(runtime::ipc::SocketPath(app->Service()))) << "no process in its place";
}

TEST_F(SheetAppTest, AProcessThatDiesMidCallRaises462ThenAndEverAfter) {
  ApplicationPtr app = Create();
  const auto pid = static_cast<pid_t>(app->ProcessId());
  app->Workbooks()->Open(TestHostBook().string());
  // The macro sends a display notice as it begins to wait. Killing the process from that callback
  // makes sure it dies while the Run call is still open.
  app->OnDisplay([pid](const std::string&) { ::kill(pid, SIGKILL); });
  EXPECT_EQ(ErrorOf([&] { app->Run("TestHost.xlsx!TestHost.WaitOneSecond"); }), runtime::errRemoteServerUnavailable);
  // A second call fails with the same number, so the proxy neither hangs nor connects to a new
  // process.
  EXPECT_EQ(ErrorOf([&] { app->Caption(); }), runtime::errRemoteServerUnavailable);
  EXPECT_TRUE(runtime::testing::EndsWithin(pid, 10s));
  EXPECT_FALSE(runtime::ConnectSocket(runtime::ipc::SocketPath(app->Service())));
}

TEST_F(SheetAppTest, TheBusySwitchRefusesTheNextInteractiveSets) {
  ::setenv("NERIMO_SHEETAPP_REJECT_INTERACTIVE", "2", 1);
  // The process takes over the environment when it starts, so the variable is needed only around
  // this call. Clearing it right after keeps later processes free of it.
  ApplicationPtr app = Create();
  ::unsetenv("NERIMO_SHEETAPP_REJECT_INTERACTIVE");
  // Two refusals use up the count of 2, and the third set, after the loop, must go through.
  for (int i = 0; i < 2; ++i) {
    const runtime::ComError busy = ErrorRaisedBy([&] { app->Interactive(false); });
    EXPECT_EQ(busy.Number(), runtime::errCallRejected);
    EXPECT_EQ(busy.Description(), "Call was rejected by callee.");
  }
  app->Interactive(false);
  EXPECT_FALSE(app->Interactive());
  app->Interactive(true);
  EXPECT_TRUE(app->Interactive());
}

// Follows one set of workbooks through a single process: the count goes from three to two when the
// data workbook loses its only sheet, and to one when the report is closed.
TEST_F(SheetAppTest, WorkbooksAndSheetsAreDrivenOverTheLink) {
  const fs::path text = prefix_.Path() / "report.txt";
  runtime::testing::WriteFile(text, "Name\tValue\r\nx\t1\r\n");
  ApplicationPtr app = Create();
  auto books = app->Workbooks();
  auto data = books->Open(text.string());
  EXPECT_EQ(data->FullName(), text.string());
  auto cfg = books->Open((macros_ / "cfgrpt.xls").string());
  auto report = books->Open((macros_ / "trafTemplWC.xls").string());
  // The name comes back in the spelling of the installed file, not in the one used to open it.
  EXPECT_EQ(report->Name(), "TrafTemplWC.xls");
  EXPECT_EQ(books->Count(), 3);
  // Lookup by name ignores case, and lookup by number starts at one in the order of opening.
  EXPECT_EQ(books->Item("CFGRPT.XLS")->Name(), "cfgrpt.xls");
  EXPECT_EQ(books->Item(1)->Name(), "report.txt");

  // The data sheet goes before the template's first sheet, which goes.
  const int32_t templateSheets = report->Sheets()->Count();
  auto templateFirst = report->Sheets()->Item(1);
  data->Worksheets()->Item(1)->Move(templateFirst);
  EXPECT_EQ(report->Sheets()->Item(1)->Name(), "report");
  // Deleting a sheet normally asks the user first, and nobody could answer in this process.
  app->DisplayAlerts(false);
  templateFirst->Delete();
  app->DisplayAlerts(true);
  // One sheet moved in and one was deleted, so the count is back where it began.
  EXPECT_EQ(report->Sheets()->Count(), templateSheets);
  // A proxy whose object has gone raises an error of its own, different from the one for a lost
  // process.
  EXPECT_EQ(ErrorOf([&] { templateFirst->Name(); }), runtime::errObjectDisconnected);
  EXPECT_EQ(ErrorOf([&] { data->Name(); }), runtime::errObjectDisconnected) << "left without sheets, it closed";

  const int32_t styles = cfg->Styles()->Count();
  cfg->Styles()->Merge(report);
  EXPECT_EQ(cfg->Styles()->Count(), styles + 7) << "the title, header and five highlight styles";

  auto arguments = cfg->Worksheets()->Item("Arguments");
  arguments->Range("PFTemplateName")->Value(Variant("/install/SystemMacros/apmacro/tmpl.xls"));
  EXPECT_EQ(arguments->Range("PFTemplateName")->Value(), Variant("/install/SystemMacros/apmacro/tmpl.xls"));
  arguments->Range("NA_numfiles")->Value(Variant(int32_t{3}));
  // The value was written as a 32-bit integer, but a cell holds its numbers as doubles, so 3 reads
  // back as 3.0.
  EXPECT_EQ(arguments->Range("NA_numfiles")->Value(), Variant(3.0));

  // Late-bound calls, as the engine makes some.
  runtime::CallByName(report->ActiveSheet(), "Select");
  // Three ways a late-bound call can fail, each with its own number: an unknown member, text where
  // a number belongs, and more arguments than Close takes.
  EXPECT_EQ(ErrorOf([&] { runtime::CallByName(report, "Frobnicate"); }), runtime::errMemberNotSupported);
  EXPECT_EQ(ErrorOf([&] { runtime::CallByName(app, "WindowState", {Variant("minimized")}); }),
            runtime::errTypeMismatch);
  EXPECT_EQ(ErrorOf([&] { runtime::CallByName(report, "Close", {Variant(false), Variant(1), Variant(2)}); }),
            runtime::errWrongArgumentCount);

  report->Close(false);
  EXPECT_EQ(books->Count(), 1);
  EXPECT_EQ(ErrorOf([&] { report->Sheets(); }), runtime::errObjectDisconnected);
}

// Checks that types and errors survive the way to the process and back: the run log shows what the
// macro received, and the raised error must return with number, source and description intact.
TEST_F(SheetAppTest, RunDeliversTypedArgumentsAndMacroErrorsWhole) {
  const fs::path log = prefix_.Path() / "runs.jsonl";
  ::setenv("NERIMO_SHEETAPP_RUN_LOG", log.c_str(), 1);
  ApplicationPtr app = Create();
  ::unsetenv("NERIMO_SHEETAPP_RUN_LOG");
  app->Workbooks()->Open(TestHostBook().string());
  app->Workbooks()->Open((macros_ / "BrinMain.XLS").string());

  std::vector<Variant> args;
  // Eight texts take positions 0 to 7. With what follows there are 20 arguments, with Booleans at
  // 8, 10, 16 and 17 and the one Integer at 18.
  for (const char* text : {"127.0.0.1", "6444", "user", "pwd", "7", "42", "Daily Traffic", "T"}) args.emplace_back(text);
  args.emplace_back(false);
  args.emplace_back("{GUID}");
  args.emplace_back(true);
  for (const char* text : {"Server A", "Group", "Cell", "11", "99"}) args.emplace_back(text);
  args.emplace_back(true);
  args.emplace_back(false);
  args.emplace_back(int16_t{3});
  args.emplace_back("TRAFFIC");
  // The workbook's name is matched without regard to case, and the log below keeps the caller's
  // spelling. The result equals the number of arguments passed.
  EXPECT_EQ(app->Run("testhost.XLSX!TestHost.Accept", args), Variant(int32_t{20}));

  std::istringstream lines(runtime::testing::ReadFile(log));
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  const auto run = nlohmann::json::parse(line);
  EXPECT_EQ(run["macro"], "testhost.XLSX!TestHost.Accept");
  ASSERT_EQ(run["args"].size(), 20u);
  for (size_t i = 0; i < 20; ++i) {
    // The texts "6444", "7" and "42" must stay strings. A link that guessed types from the content
    // would fail here.
    const char* type = (i == 8 || i == 10 || i == 16 || i == 17) ? "Boolean" : i == 18 ? "Integer" : "String";
    EXPECT_EQ(run["args"][i]["type"], type) << i;
  }
  EXPECT_EQ(run["args"][18]["value"], 3);
  EXPECT_EQ(run["args"][10]["value"], true);
  EXPECT_EQ(run["args"][19]["value"], "TRAFFIC");

  const runtime::ComError raised = ErrorRaisedBy([&] {
    app->Run("TestHost.xlsx!TestHost.Raise", {Variant(runtime::ComNumber(26001)), Variant("Report:Main"),
                                              Variant("Task 42: nothing to report.")});
  });
  EXPECT_EQ(raised.Number(), runtime::ComNumber(26001));
  EXPECT_EQ(raised.Source(), "Report:Main");
  EXPECT_EQ(raised.Description(), "Task 42: nothing to report.");

  const auto bad = [&](const std::string& name, std::vector<Variant> more = {}) {
    return ErrorOf([&] { app->Run(name, more); });
  };
  EXPECT_EQ(bad("TestHost.Accept"), 1004) << "no workbook named";
  EXPECT_EQ(bad("BrinMain.xls!TestHost.Accept"), 1004) << "a module the workbook does not list";
  EXPECT_EQ(bad("BrinMain.xls!MainModule.NoSuchProc"), 1004);
  // FullyVisible ran without arguments in the window test, so 31 of them are too many.
  EXPECT_EQ(bad("BrinMain.xls!MainModule.FullyVisible", std::vector<Variant>(31, Variant(1))),
            runtime::errWrongArgumentCount);
}

TEST_F(SheetAppTest, APrintedSheetLandsInThePrinterFolderThatTheEnvironmentNames) {
  const fs::path folder = prefix_.Path() / "printed";
  // Held in an optional so that it can end in the middle of the test. The process keeps the
  // setting it started with and still prints to the folder after the reset.
  std::optional<runtime::testing::ScopedEnv> printer(std::in_place, "NERIMO_PRINTER", "folder:" + folder.string());
  ApplicationPtr app = Create();
  printer.reset();
  auto book = app->Workbooks()->Open(TestHostBook().string());
  auto sheet = book->Worksheets()->Item(1);
  sheet->Range("A1")->Value(Variant("Cell"));
  sheet->Range("B1")->Value(Variant("Calls"));
  sheet->Range("A2")->Value(Variant("North 1"));
  sheet->Range("B2")->Value(Variant(int32_t{42}));
  EXPECT_EQ(app->Run("TestHost.xlsx!TestHost.PrintOut"), Variant(true));

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  // One print makes one file, and its name is left open.
  ASSERT_EQ(files.size(), 1u);
  // The sheet is printed as plain text in columns, with text at the left edge of its column and
  // the number at the right.
  EXPECT_EQ(runtime::testing::ReadFile(files[0]), "Cell    Calls\nNorth 1       42\n");
}

// While Run waits for the macro, the caller's event loop goes on, which lets both the timer and
// the display callback fire. The callback uses that moment to call the busy process from a second
// client.
TEST_F(SheetAppTest, TheCallersLoopRunsDuringALongMacroAndOtherCallsAreRefused) {
  ApplicationPtr app = Create();
  app->Workbooks()->Open(TestHostBook().string());
  int ticks = 0;
  loop_.add_repeating_timer(50ms, [&] { ++ticks; });
  std::vector<std::string> shown;
  // Stays empty if the callback never runs, and then the comparison at the end fails, so a missing
  // notice cannot pass as a refusal.
  std::optional<int32_t> refused;
  // The macro shows "waiting" as it starts its wait: a call made now meets it running.
  app->OnDisplay([&](const std::string& path) {
    shown.push_back(path);
    runtime::ipc::ClientOptions options;
    // The same service name sends the second client to the process that is running the macro.
    options.service = app->Service();
    options.program = runtime::ProgramPath(kTestHost);
    options.restartServer = false;
    runtime::ipc::Client other(options);
    refused = ErrorOf([&] { other.Call("Application", "Visible", runtime::ipc::Json::array()); });
  });
  EXPECT_EQ(app->Run("TestHost.xlsx!TestHost.WaitOneSecond"), Variant(true));
  EXPECT_EQ(shown, std::vector<std::string>{"waiting"});
  // The timer could fire about twenty times in one second, but a single tick already proves that
  // the loop was not blocked.
  EXPECT_GE(ticks, 1);
  EXPECT_EQ(refused, runtime::errCallRejected);
  EXPECT_FALSE(app->Visible()) << "answered once the macro has ended";
}

TEST_F(SheetAppTest, AMacroEndedAtItsDeadlineLeavesWhatItSavedWholeAndNothingOfASaveCutShort) {
  // In force for the whole test, unlike the variables above that are cleared once the process has
  // started. The text of the error repeats its value, "within 2 s".
  const runtime::testing::ScopedEnv deadline("NERIMO_MACRO_DEADLINE", "2");
  ApplicationPtr app = Create();
  app->Workbooks()->Open(TestHostBook().string());
  const fs::path folder = prefix_.Path() / "reports";
  fs::create_directories(folder);
  std::vector<std::string> saved;
  // Must be set before the run, because the paths are reported while the abandoned macro call is
  // being ended.
  app->OnSavedBeforeEnd([&saved](const std::string& path) { saved.push_back(path); });

  const runtime::ComError ended =
      ErrorRaisedBy([&] { app->Run("TestHost.xlsx!TestHost.SaveThenHoldInASave", {Variant(folder.string())}); });
  EXPECT_EQ(ended.Number(), static_cast<int32_t>(0x800706BE));
  EXPECT_NE(ended.Description().find("did not end within 2 s"), std::string::npos) << ended.Description();
  // The proxy records that the process was given up at the deadline.
  EXPECT_TRUE(app->Abandoned());

  // The folder is resolved first because the reported path is compared letter for letter, and the
  // temporary folder may be reached through a symbolic link.
  const fs::path whole = fs::canonical(folder) / "Whole.xlsx";
  EXPECT_EQ(saved, std::vector<std::string>{whole.string()});
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"Whole.xlsx"}) << "the cut save's empty file and temporary go";
  // The right name alone could belong to an empty placeholder, so the file must also have content.
  EXPECT_GT(fs::file_size(whole), 0u);
}

}  // namespace
}  // namespace reportmacros
