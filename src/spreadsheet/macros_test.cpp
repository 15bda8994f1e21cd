/*
 * Runs macros by name against a workbook opened from text, checking which names resolve, which
 * errors the others raise and that a macro's own error passes through. The fixture registers two
 * routines in the process-wide table, and each test chooses the module list of its workbook.
 */
#include "spreadsheet/macros.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "spreadsheet/test_support.hpp"

namespace spreadsheet {
namespace {

using runtime::Variant;

class MacroTest : public testing::ModelTest {
protected:
  MacroTest() {
    RegisterMacro("Report", "Echo", [this](const ApplicationPtr& app, const WorkbookPtr& book, std::vector<Variant>& args) {
      EXPECT_EQ(app, app_);
      ranIn_ = book->Name();
      return Variant(static_cast<int32_t>(args.size()));
    });
    RegisterMacro("Report", "Fail", [](const ApplicationPtr&, const WorkbookPtr&, std::vector<Variant>&) -> Variant {
      throw runtime::ComError(runtime::ComNumber(26005), "Macro:Fail", "as planned");
    });
  }

  // The table outlives the fixture and Echo captures this, so leaving the routines registered
  // would leave a dangling pointer behind.
  ~MacroTest() override {
    RegisterMacro("Report", "Echo", nullptr);
    RegisterMacro("Report", "Fail", nullptr);
  }

  WorkbookPtr MacroBook(const std::string& modules) {
    WorkbookPtr book = OpenText("x", "Macros.XLS");
    book->CustomProperty("MacroModules", modules);
    return book;
  }

  std::string ranIn_;
};

TEST_F(MacroTest, RunFindsTheWorkbookAndModuleIgnoringCase) {
  MacroBook("Main; REPORT");
  EXPECT_EQ(app_->Run("macros.xls!report.ECHO", {Variant(1), Variant("a")}), Variant(int32_t{2}));
  EXPECT_EQ(ranIn_, "Macros.XLS");
  // Thirty arguments is the largest count accepted; the other test passes 31.
  EXPECT_EQ(app_->Run("Macros.XLS!Report.Echo", std::vector<Variant>(30, Variant(true))), Variant(int32_t{30}));

  const runtime::ComError failed = testing::ErrorRaisedBy([&] { app_->Run("Macros.XLS!Report.Fail"); });
  EXPECT_EQ(failed.Number(), runtime::ComNumber(26005));
  EXPECT_EQ(failed.Source(), "Macro:Fail");
  EXPECT_EQ(failed.Description(), "as planned");
}

TEST_F(MacroTest, NamesThatLeadNowhereAre1004AndTooManyArguments450) {
  MacroBook("Main");
  // In order: no "!", no dot, empty module, empty procedure, workbook not open, module not listed
  // (only Main is), and a listed module without such a routine.
  for (const char* name : {"Report.Echo", "Macros.XLS!Echo", "Macros.XLS!.Echo", "Macros.XLS!Report.",
                           "Other.xls!Report.Echo", "Macros.XLS!Report.Echo", "Macros.XLS!Main.Nothing"}) {
    EXPECT_EQ(testing::ErrorOf([&] { app_->Run(name); }), 1004) << name;
  }
  // Main.Echo is not registered and would raise 1004 by itself, so getting 450 shows that the
  // arguments are counted before the name is resolved.
  EXPECT_EQ(testing::ErrorOf([&] { app_->Run("Macros.XLS!Main.Echo", std::vector<Variant>(31)); }),
            runtime::errWrongArgumentCount);
}

}  // namespace
}  // namespace spreadsheet
