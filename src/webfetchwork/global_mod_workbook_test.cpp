// The workbook helpers over the automation link: real sheetapp processes, the
// installed macro folder and real files in a private prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reportmacros/macro_folder.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/remote.hpp"
#include "webfetchwork/class_registration.hpp"
#include "webfetchwork/global_mod_workbook.hpp"
#include "webfetchwork/local_errors.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

namespace fs = std::filesystem;
using runtime::testing::ErrorRaisedBy;
using spreadsheet::remote::ApplicationPtr;
using testing::InFreshThread;

// The number under which local error 1 reaches a caller as a ComError. The test for an instance
// just started writes the same number out as -2147195503, so a change to either constant shows
// there.
constexpr int32_t kNotFound = kObjectErrorBase + kLocalErrorOffset + 1;

// Gives each test its own prefix with the macro folder installed in it. The constructor body runs
// after the members are initialised, so install_ is already set when the folder is installed.
class WorkbookHelpers : public ::testing::Test {
protected:
  WorkbookHelpers() { reportmacros::InstallMacroFolder(install_); }

  // An engine core on a thread of its own, whose shared instance the body gets.
  template <class F>
  void WithExcel(F&& body) {
    // A failed ASSERT inside the body returns from the body only, so the teardown after it still
    // runs.
    InFreshThread([&] {
      runtime::EventLoop loop;
      // Succeeds when the folder is already there, which matters to a test that calls WithExcel
      // more than once.
      std::filesystem::create_directories(testing::DesktopLog().parent_path());
      RegisterWebFetchworkClasses();
      auto main = std::make_shared<CMain>();
      ApplicationPtr app = main->GetExcel();
      ASSERT_TRUE(app);
      // The body gets this very variable by reference, so when a helper empties xlApp the test
      // sees app become null; the reset that follows is harmless on null.
      body(*main, app);
      // The references go before the engine is ended, the instance first and then the core that
      // handed it out.
      app.reset();
      main.reset();
      testing::EndEngine();
    });
  }

  static std::vector<std::string> SheetNames(const spreadsheet::remote::WorkbookPtr& book) {
    std::vector<std::string> names;
    const auto sheets = book->Worksheets();
    // Sheets count from 1 while the vector counts from 0, so Item(1) ends up in names[0].
    for (int32_t i = 1; i <= sheets->Count(); ++i) names.push_back(sheets->Item(i)->Name());
    return names;
  }

  // The order of these three members matters: each path is built from the one declared before it.
  runtime::testing::TempPrefix prefix_;
  fs::path install_ = prefix_.Path() / "install";
  fs::path apmacro_ = install_ / "SystemMacros" / "Apmacro";
};

TEST_F(WorkbookHelpers, CheckWorkbookExistsFindsFilesWhateverTheirCase) {
  InFreshThread([&] {
    // The folder is installed as SystemMacros/Apmacro, so this path differs in case in its folders
    // as well as its file name. An error raised here fails the test.
    CheckWorkbookExists("CTraffic", "Process", "7", (install_ / "systemmacros" / "apmacro" / "traftemplwc.xls").string());
    const auto missing = (apmacro_ / "missing.xls").string();
    const runtime::ComError error =
        ErrorRaisedBy([&] { CheckWorkbookExists("CTraffic", "Process", "7", missing); });
    EXPECT_EQ(error.Number(), kNotFound);
    EXPECT_EQ(error.Source(), "Fetchwork:CTraffic:Process");
    // The message quotes the path as the caller gave it, not the resolved one.
    EXPECT_EQ(error.Description(), "Task 7: Excel Workbook not found: " + missing + ".");
    testing::EndEngine();
  });
}

TEST_F(WorkbookHelpers, OpenWorkbookOpensAPathInAnyCaseWithoutAnErrorLine) {
  const std::string lower = (install_ / "systemmacros" / "apmacro" / "traftemplwc.xls").string();
  WithExcel([&](CMain&, ApplicationPtr& app) {
    const auto book = OpenWorkbook(app, lower, "7");
    ASSERT_TRUE(book);
    // The name comes back in the case the file has on disk, while the log line checked below keeps
    // the caller's lower-case text.
    EXPECT_EQ(book->Name(), "TrafTemplWC.xls");
  });
  const auto entries = testing::LoggedEntries(testing::DesktopLog());
  const std::string pad(32, ' ');
  EXPECT_NE(std::find(entries.begin(), entries.end(),
                      "(Fetchwrk)" + pad + "*Success: Workbook " + lower +
                          " open.(Source: Global.OpenWorkbook)(Information)"),
            entries.end());
  // OpenBook logs this error and then still logs success when a workbook opens under a different
  // full name, so the success line alone would not prove a clean match.
  for (const auto& entry : entries) EXPECT_EQ(entry.find("*Error: Workbook"), std::string::npos) << entry;
}

TEST_F(WorkbookHelpers, AMissingWorkbookLeavesARunningInstanceAlone) {
  WithExcel([&](CMain& main, ApplicationPtr& app) {
    OpenWorkbook(app, (apmacro_ / "cfgrpt.xls").string(), "7");
    // The second GetExcel finds the instance running and clears the new-instance flag. Without it
    // ReleaseNewExcel would close the workbooks and empty app on the failure below.
    ASSERT_EQ(main.GetExcel(), app);  // now reused
    const ApplicationPtr held = app;
    const runtime::ComError error =
        ErrorRaisedBy([&] { OpenWorkbook(app, (apmacro_ / "missing.xls").string(), "7"); });
    EXPECT_EQ(error.Number(), kNotFound);
    EXPECT_EQ(app, held);
    // The one workbook left is cfgrpt.xls, opened before the failure.
    EXPECT_EQ(held->Workbooks()->Count(), 1);
    EXPECT_NO_THROW(held->Caption());
  });
}

TEST_F(WorkbookHelpers, AMissingWorkbookReleasesAnInstanceJustStarted) {
  WithExcel([&](CMain&, ApplicationPtr& app) {
    // GetExcel is not called again in this test, so the flag is still set when the open fails and
    // the release takes place.
    ASSERT_TRUE(IsNewExcel());
    // This second reference keeps the instance alive after app is emptied, so its state can still
    // be asked for.
    const ApplicationPtr held = app;
    // Set to true first, so that finding false afterwards shows the release changed it. The
    // workbook opened next serves the same end for the count of 0.
    held->UserControl(true);
    OpenWorkbook(app, (apmacro_ / "cfgrpt.xls").string(), "7");
    const std::string missing = (apmacro_ / "missing.xls").string();
    const runtime::ComError error = ErrorRaisedBy([&] { OpenWorkbook(app, missing, "7"); });
    EXPECT_EQ(error.Number(), -2147195503);
    EXPECT_EQ(error.Source(), "Fetchwork:Global:OpenWorkbook");
    EXPECT_EQ(error.Description(), "Task 7: Excel Workbook not found: " + missing + ".");
    EXPECT_FALSE(app);
    EXPECT_EQ(held->Workbooks()->Count(), 0);
    EXPECT_FALSE(held->UserControl());
  });
  bool errorLine = false;
  for (const auto& entry : testing::LoggedEntries(testing::DesktopLog())) {
    errorLine = errorLine || entry.find("*Error: Workbook ") != std::string::npos;
  }
  EXPECT_TRUE(errorLine);
}

TEST_F(WorkbookHelpers, MakeWorkbookPutsTheDataSheetFirstInAWritableCopyOfTheTemplate) {
  const fs::path dest = prefix_.Path() / "dest";
  fs::create_directories(dest);
  const fs::path templ = dest / "template.xls";
  fs::copy_file(apmacro_ / "TrafTemplWC.xls", templ);
  // A read-only template can pass its mode on to the copy; the check of owner_write after the run
  // depends on MakeWorkbook adding that permission.
  fs::permissions(templ, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const fs::path target = dest / "Cell Daily.xls";
  // The data text starts out at the target path itself, the same path the finished report takes
  // over.
  runtime::testing::WriteFile(target, "Name\tValue\r\nx\t1\r\n");
  // This file has the very name the data text gets while it waits. It must survive unchanged,
  // which holds because the data waits in a folder of its own.
  runtime::testing::WriteFile(dest / "Tempfile.txt", "the user's own");
  fs::permissions(dest / "Tempfile.txt", fs::perms::owner_read);

  WithExcel([&](CMain&, ApplicationPtr& app) {
    const auto original = app->Workbooks()->Open(templ.string());
    const std::vector<std::string> templateSheets = SheetNames(original);
    const int32_t templateStyles = original->Styles()->Count();
    // Closed again so that the count of 1 at the end can only be the report.
    original->Close(false);

    const auto report = MakeWorkbook(app, target.string(), templ.string(), "7");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->FullName(), target.string());
    const std::vector<std::string> sheets = SheetNames(report);
    // One sheet comes and one goes. With template sheets A, B, C the move gives Tempfile, A, B, C,
    // and deleting the second leaves Tempfile, B, C.
    ASSERT_EQ(sheets.size(), templateSheets.size());
    EXPECT_EQ(sheets[0], "Tempfile");
    EXPECT_EQ(std::vector<std::string>(sheets.begin() + 1, sheets.end()),
              std::vector<std::string>(templateSheets.begin() + 1, templateSheets.end()));
    EXPECT_EQ(report->Styles()->Count(), templateStyles);
    EXPECT_EQ(app->Workbooks()->Count(), 1) << "the data workbook is closed";
  });
  EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(runtime::testing::ReadFile(dest / "Tempfile.txt"), "the user's own");
  std::vector<std::string> left;
  // The iterator also returns names that begin with a dot, so a leftover .fetchwork- folder would
  // appear here. Its order is unspecified, hence the sort, which puts capitals before small
  // letters.
  for (const auto& entry : fs::directory_iterator(dest)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Cell Daily.xls", "Tempfile.txt", "template.xls"}));
}

TEST_F(WorkbookHelpers, AMissingTemplateFailsBeforeAnythingOpens) {
  const fs::path dest = prefix_.Path() / "dest";
  fs::create_directories(dest);
  const fs::path target = dest / "report.xls";
  runtime::testing::WriteFile(target, "a\tb\r\n");
  WithExcel([&](CMain&, ApplicationPtr& app) {
    const runtime::ComError error =
        ErrorRaisedBy([&] { MakeWorkbook(app, target.string(), (dest / "none.xls").string(), "7"); });
    EXPECT_EQ(error.Number(), runtime::errFileNotFound);
    // The file error is raised before the step that releases a new instance, so app is still
    // filled and can be asked.
    EXPECT_EQ(app->Workbooks()->Count(), 0);
    EXPECT_NE(error.Description().find("the data text is back at " + target.string()), std::string::npos)
        << error.Description();
  });
  // By the time the copy fails the data has already been moved away; finding it here shows that
  // restore moved it back.
  EXPECT_EQ(runtime::testing::ReadFile(target), "a\tb\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 1) << "no folder left behind";
}

TEST_F(WorkbookHelpers, DataThatCannotBeOpenedLeavesTheTemplateWholeAndTheDataInPlace) {
  const fs::path dest = prefix_.Path() / "dest";
  fs::create_directories(dest);
  const fs::path templ = dest / "template.xls";
  fs::copy_file(apmacro_ / "TrafTemplWC.xls", templ);
  const fs::path target = dest / "report.xls";
  // Data is always read as text: a row wider than a sheet is what fails.
  const std::string data = std::string(spreadsheet::kMaxColumns, '\t') + "x";
  // A row of n tabs and a final x has n + 1 fields, so this one is a single column too wide.
  runtime::testing::WriteFile(target, data);
  WithExcel([&](CMain&, ApplicationPtr& app) {
    const runtime::ComError error = ErrorRaisedBy([&] { MakeWorkbook(app, target.string(), templ.string(), "7"); });
    // The template copy does open, but with no data sheet moved into it MakeWorkbook closes it
    // unsaved and drops it, which ends in the same error as a report that never opened.
    EXPECT_EQ(error.Number(), kNotFound);
    // An instance just started is released with the failure.
    EXPECT_TRUE(!app || app->Workbooks()->Count() == 0) << "neither workbook stays open";
  });
  // The rename in restore replaces the template copy that had taken the target's name.
  EXPECT_EQ(runtime::testing::ReadFile(target), data) << "the data text is back";
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dest)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"report.xls", "template.xls"})) << "no hidden folder left";
}

// The sheet's refusal is the only place that says why: the log keeps it
// beside the open failure, whichever way the text was opened.
TEST_F(WorkbookHelpers, ATextTheSheetRefusesIsLoggedWithTheSheetsReason) {
  const fs::path dest = prefix_.Path() / "dest";
  fs::create_directories(dest);
  const fs::path templ = dest / "template.xls";
  fs::copy_file(apmacro_ / "TrafTemplWC.xls", templ);
  std::string tooLong;
  // The bound is inclusive, so the text gets kMaxRows + 1 lines, one more than fits.
  for (int64_t i = 0; i <= spreadsheet::kMaxRows; ++i) tooLong += "a\n";
  const std::string reason = "The text has more than 1,048,576 lines, more than a sheet holds; it is not opened";
  // The routine is the source expected in the log and also names the text file. OpenSpoolText
  // shares OpenBook with OpenWorkbook and so logs under that name.
  const struct {
    std::string routine;
    std::function<void(ApplicationPtr&, const fs::path&)> open;
  } cases[] = {
      {"OpenWorkbook", [](ApplicationPtr& app, const fs::path& text) { OpenSpoolText(app, text.string(), "7"); }},
      {"MakeWorkbook",
       [&](ApplicationPtr& app, const fs::path& text) { MakeWorkbook(app, text.string(), templ.string(), "7"); }},
  };
  const std::string pad(32, ' ');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.routine);
    // A different file name for each case keeps the search below from matching the other case's
    // line.
    const fs::path text = dest / (c.routine + ".txt");
    runtime::testing::WriteFile(text, tooLong);
    WithExcel([&](CMain&, ApplicationPtr& app) {
      const runtime::ComError error = ErrorRaisedBy([&] { c.open(app, text); });
      EXPECT_EQ(error.Number(), kNotFound);
      EXPECT_EQ(error.Description(), "Task 7: Excel Workbook not found: " + text.string() + ".");
    });
    const auto entries = testing::LoggedEntries(testing::DesktopLog());
    const std::string source = "(Source: Global." + c.routine + ")(Information)";
    const auto failed = std::find(entries.begin(), entries.end(),
                                  "(Fetchwrk)" + pad + "*Error: Workbook " + text.string() + " open failed." + source);
    ASSERT_NE(failed, entries.end());
    ASSERT_NE(failed + 1, entries.end());
    // The reason must directly follow the failure line. In MakeWorkbook later steps fail too, for
    // want of the data workbook, but only the first reason is kept.
    EXPECT_EQ(*(failed + 1), "(Fetchwrk)" + pad + "*Error: " + reason + source);
  }
}

}  // namespace
}  // namespace webfetchwork
