// The configuration task's workbook output against the stand-in, real
// sheetapp_testhost processes (whose run log shows every macro run with its
// arguments) and the installed macro folder, in a private prefix; the saved
// reports are read back with openpyxl.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dataserver/test_support.hpp"
#include "reportmacros/macro_folder.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/registry_values.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/ui.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/remote.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/testing/xlsx_oracle.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"
#include "webfetchwork/cconfig.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

namespace fs = std::filesystem;
using runtime::testing::WriteFile;
using Rows = std::vector<std::string>;

// The same 32 blanks that kStepPad puts before a step's log line; the log searches below match the
// text literally, so both widths must change together.
const std::string kPad(32, ' ');

// A logged-in engine on a thread of its own, in real time: the calls to
// sheetapp wait in the loop.
struct Engine {
  std::shared_ptr<CDownloader> downloader;
  std::shared_ptr<storekit::CConnection> connection;
  // Texts handed to OnCriticalError while the body runs; a test expects this to stay empty when
  // nothing should go wrong.
  std::vector<std::string> critical;
};

// Each test spools its files, runs a task inside WithEngine and then judges what is left behind:
// the run log, the TASK_STATUS rows, the web log and the files in dest_. Values of the "Arguments"
// sheet must be read inside the body, while the shared instance is still up.
class ConfigOutput : public ::testing::Test {
protected:
  ConfigOutput() {
    fs::create_directories(spool_ / "cfg");
    fs::create_directories(dest_);
    ::setenv("NERIMO_SHEETAPP_RUN_LOG", runLog_.c_str(), 1);
    // The fixture script adds the configuration tasks to the standard ones, and the server reads
    // downloads from spool_, so a test can still write its files after the server has started.
    dataserver::ServerOptions options = testing::TaskServerOptions();
    options.scripts.push_back(testing::FixtureFolder() / "config_fixture.sql");
    options.spool = spool_;
    server_ = std::make_unique<dataserver::testing::TestServer>(options);
  }
  // The variable belongs to the whole process; left set, it would carry this test's path into
  // whatever runs next.
  ~ConfigOutput() override { ::unsetenv("NERIMO_SHEETAPP_RUN_LOG"); }

  void Spool(const std::string& name, const std::string& text) { WriteFile(spool_ / "cfg" / name, text); }

  // Task 4711 with one steering file per entry of `steering` (its text
  // after the data file lines), each naming a data file and one NA file.
  void Instances(const std::vector<std::string>& steering) {
    std::string super;
    for (size_t i = 0; i < steering.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      // One tab-separated line per steering file; the first entry gives "steer1", "ENT", "4711",
      // "1" and "cfg/s1.txt". The path is relative to the spool folder, hence the "cfg/" that
      // Spool also writes under.
      super += "steer" + n + "\tENT\t4711\t" + n + "\tcfg/s" + n + ".txt\n";
      Spool("s" + n + ".txt", "PFDataFileName\tcfg/a" + n + ".dat\nNA_numfiles\t1\nNA_file1\tcfg/b" + n +
                                  ".dat\nNA_lab1\tNorth " + n + "\n" + steering[i]);
      // The two data files get different headers, "Cell" and "Site", so that a report's sheet
      // shows which file it was filled from.
      Spool("a" + n + ".dat", "Cell\tCalls\nC" + n + "\t10\n");
      Spool("b" + n + ".dat", "Site\tDrops\nS" + n + "\t2\n");
    }
    Spool("super4711.txt", super);
  }

  template <class F>
  void WithEngine(bool web, F&& body) {
    // The call returns after the engine has ended, so bodies may capture a test's locals by
    // reference, and checks placed after WithEngine see the state the engine leaves behind.
    testing::InFreshThread([&] {
      runtime::EventLoop loop;
      testing::RegisterTransportErrorHandler();
      if (web) testing::LogToWebFolder();
      fs::create_directories(testing::DesktopLog().parent_path());
      spreadsheet::remote::RegisterApplicationClass("sheetapp_testhost");
      Engine engine{std::make_shared<CDownloader>(), nullptr, {}};
      CGetDownloader::SetDownloader(engine.downloader);
      engine.downloader->OnCriticalError(
          [&](int32_t, const std::string& text, const std::string&) { engine.critical.push_back(text); });
      testing::ThenEndEngine([&] {
        engine.connection =
            testing::TestConnection("127.0.0.1", server_->Port(), "demo", "demo", dest_.string() + "/");
        // A refused login skips the body. Tests therefore start `result` at the opposite of what
        // they expect, so that a body that never ran cannot pass for the expected answer.
        if (!engine.downloader->Init(engine.connection) || !SetConnection(engine.connection)) {
          ADD_FAILURE() << "the demo login was refused";
        } else {
          // With the timer stopped, the body alone decides when a task runs, through RunTask.
          engine.downloader->Main()->StopTimer();
          body(engine);
        }
      });
    });
  }

  // Runs task `taskId` as the queue's tick does.
  std::shared_ptr<CConfig> RunTask(Engine& engine, const std::string& taskId, bool& result) {
    // Everything Run depends on is set before it is called. Excel as output type leads Output to
    // WorkbookOutput, unless the report type is CONFIG MAP, and both job flags are true so that
    // the last child's macro run can be told from the earlier ones.
    auto task = std::make_shared<CConfig>();
    task->Key(taskId);
    task->JobId("47");
    task->OrigStatusWord("Active");
    task->OutputType(EOutputType::Excel);
    task->Connection(engine.connection);
    task->Main(engine.downloader->Main());
    task->IsLastTaskInJob(true);
    task->IsJobEmailed(true);
    result = task->Run();
    return task;
  }

  Rows Statuses() {
    // A row with a null TASK_ID reads "NULL|" and its message, so it stays visible in the lists
    // compared. Job 47 is the one RunTask sets.
    return testing::ServerRows(
        *server_, "SELECT NVL(TASK_ID, 'NULL') || '|' || STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 47");
  }

  // The macro runs the test hosts recorded.
  std::vector<nlohmann::json> Runs() const {
    // One JSON object per line, in the order the macros ran. If no macro ran and there is no log
    // file, the loop ends at once and the result is empty, which the tests expecting no Excel work
    // rely on.
    std::vector<nlohmann::json> runs;
    std::ifstream in(runLog_);
    for (std::string line; std::getline(in, line);) runs.push_back(nlohmann::json::parse(line));
    return runs;
  }
  Rows MacroNames() const {
    Rows names;
    for (const auto& run : Runs()) names.push_back(run["macro"]);
    return names;
  }

  // The web build's macro folder, installed.
  fs::path WebMacros() {
    reportmacros::InstallMacroFolder(testing::WebInstallFolder());
    // The folder WorkbookOutput looks in for cfgrpt.xls when WebMode() is true; the desktop build
    // takes the workbook from SystemMacros itself.
    return testing::WebInstallFolder() / "SystemMacros" / "Apmacro";
  }

  // The "Arguments" value of `name` in the shared instance's cfgrpt.xls.
  static runtime::Variant Argument(Engine& engine, std::string_view name) {
    return engine.downloader->Main()
        ->GetExcel()
        ->Workbooks()
        ->Item("cfgrpt.xls")
        ->Worksheets()
        ->Item("Arguments")
        ->Range(name)
        ->Value();
  }

  // The order of these members matters: the three paths are built from prefix_, so it must be
  // declared before them, and server_ comes last so that it is destroyed before the folders it
  // uses.
  runtime::testing::TempPrefix prefix_;
  fs::path spool_ = prefix_.Path() / "spool";
  fs::path dest_ = prefix_.Path() / "dest";
  std::string runLog_ = (prefix_.Path() / "runs.jsonl").string();
  std::unique_ptr<dataserver::testing::TestServer> server_;
};

// Three steering files make three children, which share one Excel instance. RunMacro 1 and 6 both
// select Scenario.RunScenario, and 4 selects BrinEntity.RunBrinEntity.
TEST_F(ConfigOutput, EachSteeringFileRunsItsEntryMacroAndSavesItsReport) {
  WebMacros();
  Instances({"RunMacro\t1\nCRSaveSheetFile\tReport one\n", "RunMacro\t6\nCRSaveSheetFile\tReport two\n",
             "RunMacro\t4\nCRSaveSheetFile\tReport three\nCROrientation\tLandscape\n"});
  bool result = false;
  WithEngine(true, [&](Engine& engine) {
    RunTask(engine, "4711", result);
    EXPECT_TRUE(engine.critical.empty()) << engine.critical.front();
  });
  EXPECT_TRUE(result);
  // FullyVisible runs once: the first child opens cfgrpt.xls, and the others find it among the
  // open workbooks and skip that branch.
  EXPECT_EQ(MacroNames(), (Rows{"cfgrpt.xls!CfgGeneral.FullyVisible", "cfgrpt.xls!Scenario.RunScenario",
                                "cfgrpt.xls!Scenario.RunScenario", "cfgrpt.xls!BrinEntity.RunBrinEntity"}));
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 4u);
  // Run 0 is FullyVisible, which takes no part in this check; runs 1 to 3 belong to the three
  // children.
  for (size_t i = 1; i < 4; ++i) {
    auto args = runs[i]["args"];
    ASSERT_EQ(args.size(), 12u);
    // The job's list is the engine's: the run that mails (the job's last)
    // carries the reports before it, the others none.
    const bool last = i == 3;
    ASSERT_EQ(args[11]["type"], "String");
    const std::string earlier = args[11]["value"];
    // The list is separated by ";", so its length is the separators plus one, except that an empty
    // text means none. The third child carries two earlier reports: one ";" and so 2.
    EXPECT_EQ(earlier.empty() ? 0 : std::count(earlier.begin(), earlier.end(), ';') + 1, last ? 2 : 0) << earlier;
    // The report list was checked above by its length; with it gone, the other eleven arguments
    // can be compared exactly.
    args.erase(11);
    // Order and type count as much as value, since the macro takes its arguments by position: the
    // port goes as a String, and the workbook count, cast to int16_t, as an Integer.
    const nlohmann::json expected = nlohmann::json::array({
        {{"type", "String"}, {"value", "127.0.0.1"}},
        {{"type", "String"}, {"value", std::to_string(server_->Port())}},
        {{"type", "String"}, {"value", "demo"}},
        {{"type", "String"}, {"value", "demo"}},
        {{"type", "String"}, {"value", "47"}},
        {{"type", "String"}, {"value", "4711"}},
        {{"type", "String"}, {"value", "Cell config"}},
        {{"type", "Boolean"}, {"value", last}},
        {{"type", "Boolean"}, {"value", last}},
        {{"type", "Integer"}, {"value", 0.0}},
        {{"type", "Boolean"}, {"value", false}},
    });
    EXPECT_EQ(args, expected) << i;
  }
  Rows expected = {"4711|Download queued"};
  // Three steering files with two data files each, the PFDataFileName one and NA_file1, give six
  // downloads. All of them precede the first report, because the parent downloads everything
  // before its children run.
  for (int i = 0; i < 6; ++i) expected.push_back("4711|Download complete");
  for (const char* report : {"Report one", "Report two", "Report three"}) {
    expected.push_back("4711|Excel started");
    expected.push_back("4711|Excel report saved: " + std::string(report) + ".xlsx");
  }
  expected.push_back("4711|Done");
  EXPECT_EQ(Statuses(), expected);

  // The saved reports beside the data files, data sheets named by their labels.
  if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  // The first sheet is named after its downloaded file. Downloads are numbered through the whole
  // task, two per steering file, so the main files are "Cell config", "Cell config_2" and "Cell
  // config_4"; the odd numbers go to the NA files, whose sheets take the NA_lab1 text instead.
  const struct {
    const char* file;
    Rows sheets;
    nlohmann::json orientation;  // portrait, the default, is not written
  } reports[] = {
      {"Report one.xlsx", {"Cell config", "North 1"}, nullptr},
      {"Report two.xlsx", {"Cell config_2", "North 2"}, nullptr},
      {"Report three.xlsx", {"Cell config_4", "North 3"}, "landscape"},
  };
  for (const auto& report : reports) {
    const nlohmann::json book = spreadsheet::testing::ReadXlsxWithOracle(dest_ / report.file);
    Rows sheets;
    for (const auto& sheet : book["sheets"]) sheets.push_back(sheet["name"]);
    EXPECT_EQ(sheets, report.sheets) << report.file;
    EXPECT_EQ(book["sheets"][0]["orientation"], report.orientation) << report.file;
    EXPECT_EQ(book["sheets"][1]["cells"]["A1"]["v"], "Site") << report.file;
  }
}

// Fills the cells with recognisable values and reads them back, which covers the four forms of
// FormOf: plain text, number, template path and formula.
TEST_F(ConfigOutput, ArgumentsReachTheSheetInTheirForms) {
  // The desktop build's install folder, from the registry.
  runtime::testing::SetValue("\\HKEY_LOCAL_MACHINE\\" + std::string(kProductKey) + "\\Setup", "AppRootFolder",
                             "E:\\Nerimo");
  reportmacros::InstallMacroFolder(runtime::LocalPath("E:\\Nerimo"));
  WebMacros();
  // Every cell but the data files a value of its own name.
  const auto isDataFile = [](std::string_view name) {
    return name == "PFDataFileName" || name == "CRSDataFile" || name.starts_with("NA_file");
  };
  // Repeats the TemplatePath condition of FormOf; a name added there must be added here too, or
  // its cell is expected without the folder.
  const auto isTemplate = [](std::string_view name) {
    return name.starts_with("PFTemplate") || name == "PFWorkbookName" || name.starts_with("PFBrindle");
  };
  std::string steering = "RunMacro\t5\nNA_numfiles\t3\nCRSaveSheetFile\t0123\n";
  for (const std::string_view name : reportmacros::ArgumentNames()) {
    // PFTemplate2 is left out on purpose: CellValue must keep an empty template name empty instead
    // of writing the bare folder.
    if (isDataFile(name) || name == "CRSaveSheetFile" || name == "PFTemplate2") continue;
    steering += std::string(name) + "\tv" + std::string(name) + "\n";
  }
  // A value that looks like a formula is a value all the same.
  steering += "CRUserDefinedMacro\t=HYPERLINK(\"x\")\n";
  Instances({steering});
  for (const bool web : {true, false}) {
    WithEngine(web, [&](Engine& engine) {
      bool result = false;
      RunTask(engine, "4711", result);
      EXPECT_TRUE(result) << web;
      // Both builds end in "SystemMacros/apmacro/": FillExcelTemplate uses that folder whatever
      // WebMode() says, unlike the path of the macro workbook.
      const std::string templates =
          web ? "C:/Program Files/Viz 2.1 Odivuro Zazivoz/SystemMacros/apmacro/" : "E:/Nerimo/SystemMacros/apmacro/";
      // TextValue sends this as ="=HYPERLINK(""x"")", a formula whose result is the original text,
      // so the link is never evaluated.
      EXPECT_EQ(runtime::CStr(Argument(engine, "CRUserDefinedMacro")), "=HYPERLINK(\"x\")");
      for (const std::string_view name : reportmacros::ArgumentNames()) {
        if (isDataFile(name) || name == "CRSaveSheetFile" || name == "NA_numfiles" || name == "PFTemplate2" ||
            name == "CRUserDefinedMacro") {
          continue;
        }
        const runtime::Variant value = Argument(engine, name);
        EXPECT_EQ(runtime::VarType(value), runtime::vbString) << name;
        EXPECT_EQ(runtime::CStr(value), (isTemplate(name) ? templates : "") + "v" + std::string(name)) << name;
      }
      EXPECT_EQ(runtime::CStr(Argument(engine, "PFTemplate2")), "") << "empty stays empty";
      // Sent as the formula ="0123". Written as a plain value, Excel could read it as the number
      // 123 and the saved file would lose its leading zero.
      const runtime::Variant name = Argument(engine, "CRSaveSheetFile");
      EXPECT_EQ(runtime::VarType(name), runtime::vbString);
      EXPECT_EQ(runtime::CStr(name), "0123");
      const runtime::Variant count = Argument(engine, "NA_numfiles");
      EXPECT_TRUE(runtime::VarType(count) != runtime::vbString && runtime::CLng(count) == 3) << runtime::TypeName(count);
      // The cell holds the local path of the download, not the "cfg/a1.dat" that the steering file
      // names.
      EXPECT_EQ(runtime::CStr(Argument(engine, "PFDataFileName")), dest_.string() + "/Cell config.tmp");
      EXPECT_EQ(runtime::CStr(Argument(engine, "NA_file1")), dest_.string() + "/Cell config_1.tmp");
      EXPECT_EQ(runtime::CStr(Argument(engine, "CRSDataFile")), "");
    });
  }
}

// Follows the retry loop of FillExcelTemplate: OK tries the same cell again, while Cancel gives up
// and leaves the cells already written as they are.
TEST_F(ConfigOutput, AMissingNameShowsTheBusyBoxUntilCancelled) {
  // A cfgrpt.xls whose "Arguments" lacks PFMcell4, written before the folder
  // is installed (which never replaces a file).
  const fs::path macros = testing::WebInstallFolder() / "SystemMacros" / "Apmacro";
  fs::create_directories(macros);
  {
    const auto book = std::make_shared<spreadsheet::Application>()->Workbooks()->Add();
    // The modules that EntryMacro's table names, plus CfgGeneral for FullyVisible.
    book->CustomProperty("MacroModules", "CfgGeneral;Entity;Scenario;NAScenario;S2Entity;BrinEntity;GenericEntity");
    const auto sheet = book->Sheets()->Item(1);
    sheet->Name("Arguments");
    int32_t row = 1;
    for (const std::string_view name : reportmacros::ArgumentNames()) {
      if (name != "PFMcell4") book->Names()->Add(name, runtime::Variant("=Arguments!$B$" + std::to_string(row)));
      // The row advances for the missing name too, so the names after it keep the cells they would
      // have had.
      ++row;
    }
    book->SaveAs((macros / "cfgrpt.xls").string(), 51);
  }
  WebMacros();
  Instances({"PFMcell3\tthird\nPFMcell5\tfifth\n"});
  bool result = true;
  std::vector<runtime::ui::Dialog> dialogs;
  WithEngine(true, [&](Engine& engine) {
    runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
    // OK makes the loop try PFMcell4 once more, which fails again; Cancel then ends it. That is
    // why exactly two boxes are expected.
    presenter->Queue(runtime::ui::vbOK);
    presenter->Queue(runtime::ui::vbCancel);
    RunTask(engine, "4711", result);
    dialogs = presenter->Dialogs();
    EXPECT_EQ(runtime::CStr(Argument(engine, "PFMcell3")), "third") << "the 48th cell";
    EXPECT_EQ(runtime::CStr(Argument(engine, "PFMcell5")), "") << "not reached";
  });
  EXPECT_FALSE(result);
  ASSERT_EQ(dialogs.size(), 2u);
  for (const auto& dialog : dialogs) {
    EXPECT_EQ(dialog.Title, "Excel busy error");
    EXPECT_EQ(dialog.Style, runtime::ui::vbOKCancel | runtime::ui::vbExclamation);
  }
  EXPECT_EQ(MacroNames(), (Rows{"cfgrpt.xls!CfgGeneral.FullyVisible"})) << "no entry macro";
  // The entry is written on giving up, not for each box shown, so two boxes leave one entry.
  EXPECT_EQ(testing::WebEntriesWith("(Fetchwrk)Excel busy error.(Source: CConfig.FillExcelTemplate)(Critical)").size(),
            1u);
  const Rows statuses = Statuses();
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "4711|DL Excel failed") << "the cancelled report is no success";
  for (const auto& status : statuses) EXPECT_NE(status, "4711|Excel started");

  // Nobody to ask: the box answers Cancel once, instead of OK for ever.
  WithEngine(true, [&](Engine& engine) {
    runtime::ui::ScopedPresenter<runtime::ui::NoninteractivePresenter> presenter;
    RunTask(engine, "4711", result);
  });
  EXPECT_FALSE(result);
  // The first engine's entry is still in the log, so 2 means that this run added one.
  EXPECT_EQ(testing::WebEntriesWith("(Fetchwrk)Excel busy error.(Source: CConfig.FillExcelTemplate)(Critical)").size(),
            2u);
}

// Tests both sides of EntryMacro's range: the table has seven entries, 0 to 6, so 7 is the first
// value past its end and -1 the last one before its start.
TEST_F(ConfigOutput, ARunMacroWithoutMacroFailsTheTask) {
  WebMacros();
  Instances({"RunMacro\t7\n"});
  bool result = true;
  WithEngine(true, [&](Engine& engine) {
    RunTask(engine, "4711", result);
    // A value the steering file cannot give, on a child of its own.
    auto child = std::make_shared<CConfig>();
    auto record = std::make_shared<CTask>();
    // A failed assertion here leaves only the lambda; the checks after WithEngine still run.
    ASSERT_TRUE(record->CreateTask("4711", *record, engine.connection));
    child->Task(record);
    child->Main(engine.downloader->Main());
    child->OutputType(EOutputType::Excel);
    auto steering = std::make_shared<CSteeringFile>();
    steering->RunMacro(-1);
    child->SteeringFile(steering);
    bool raw = false;
    EXPECT_FALSE(child->Output(raw));
  });
  EXPECT_FALSE(result);
  // The macro is looked up before GetExcel is called, so a bad value is refused without starting
  // Excel or opening the workbook.
  EXPECT_TRUE(Runs().empty()) << "Excel is not touched";
  for (const char* value : {"7", "-1"}) {
    EXPECT_EQ(testing::WebEntriesWith(kPad + "*Error: RunMacro " + value +
                                      " names no configuration macro.(Source: CConfig.Output)(Critical)")
                  .size(),
              1u)
        << value;
  }
  const Rows statuses = Statuses();
  // The child run by hand adds no status, because WorkbookOutput returns before its first Send;
  // the list therefore still ends with the queued task's own failure.
  EXPECT_EQ(Rows(statuses.end() - 2, statuses.end()), (Rows{"4711|Download complete", "4711|DL Excel failed"}));
}

TEST_F(ConfigOutput, AnOpenWorkbookWithALongerNameIsNotTheMacroBook) {
  const fs::path macros = WebMacros();
  // The name ends in "cfgrpt.xls", so a comparison by ending or by part would take this book for
  // the macro book and run the macro in the wrong workbook.
  fs::copy_file(macros / "BrinPM.XLS", prefix_.Path() / "oldcfgrpt.xls");
  Instances({"RunMacro\t0\n"});
  bool result = false;
  WithEngine(true, [&](Engine& engine) {
    // Excel is running already, with the other workbook open.
    engine.downloader->Main()->GetExcel()->Workbooks()->Open((prefix_.Path() / "oldcfgrpt.xls").string());
    RunTask(engine, "4711", result);
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(MacroNames(), (Rows{"cfgrpt.xls!Entity.RunEntity"})) << "opened in a running Excel: not made visible";
}

TEST_F(ConfigOutput, ATooBigReportKeepsItsDataFilesAsTextPastTheEnginesEnd) {
  WebMacros();
  Spool("super4714.txt", "s\te\t4714\t1\tcfg/s.txt\n");
  // Each data file holds a single line, so its size cannot be what makes the report too big:
  // TaskTooBigForXL is given just the task id and the connection.
  Spool("s.txt", "PFDataFileName\tcfg/a.dat\nNA_numfiles\t1\nNA_file1\tcfg/b.dat\n");
  Spool("a.dat", "x\n");
  Spool("b.dat", "y\n");
  bool result = false;
  WithEngine(true, [&](Engine& engine) { RunTask(engine, "4714", result); });
  EXPECT_TRUE(result);
  // The core has ended and purged its ".tmp" files: the data is still there.
  Rows kept;
  for (const auto& entry : fs::directory_iterator(dest_)) kept.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (Rows{"Too big.txt", "Too big_1.txt"}));
  // Spooled as "x\n" and kept as "x\r\n": the text file has Windows line ends.
  EXPECT_EQ(runtime::testing::ReadFile(dest_ / "Too big.txt"), "x\r\n");
  EXPECT_EQ(runtime::testing::ReadFile(dest_ / "Too big_1.txt"), "y\r\n");
  EXPECT_TRUE(Runs().empty());
  // WorkbookOutput answers true once the files are kept, so the task ends as "Done", with no
  // "Excel started" before it.
  EXPECT_EQ(Statuses(), (Rows{"4714|Download queued", "4714|Download complete", "4714|Download complete",
                              "4714|Too many rows for Excel to process. Saved to file.", "4714|Done"}));
  EXPECT_EQ(testing::WebEntriesWith(kPad + "*Too many rows for Excel to process: ").size(), 1u);
}

}  // namespace
}  // namespace webfetchwork
