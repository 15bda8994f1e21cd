/*
 * Checks how the creatable classes are constructed, how GRptUtilities logs and keeps its
 * connection settings, and which fixed texts and install folder the utilities return. A
 * GRptUtilities attaches to the running application on construction and fails without one, so its
 * tests first create a LogWorld. Its host, port, user, password and task values belong to the
 * thread rather than to the object, so tests of them need a thread of their own.
 */
#include "bookkit/grpt_utilities.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bookkit/cexcel_logger.hpp"
#include "bookkit/class_registration.hpp"
#include "bookkit/cstatus.hpp"
#include "bookkit/gqud_utilities.hpp"
#include "bookkit/test_support.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace bookkit {
namespace {

using runtime::testing::ErrorOf;
using runtime::testing::InFreshThread;
using testing::LogWorld;

TEST(GRptUtilities, CreationWithoutARunningApplicationRaises429) {
  spreadsheet::SetRunningApplication(nullptr);
  // Direct construction and creation by ProgId must raise the same error, so the failure inside
  // the constructor has to pass through CreateObject unchanged.
  EXPECT_EQ(ErrorOf([] { GRptUtilities rpt; }), runtime::errCannotCreateObject);
  RegisterClasses();
  EXPECT_EQ(ErrorOf([] { runtime::CreateObject("Bookkit.GRptUtilities"); }), runtime::errCannotCreateObject);
}

TEST(GRptUtilities, LogMessageWritesTheRunningApplicationsWorkbookAlsoAfterInitWithAnother) {
  const LogWorld world;
  GRptUtilities rpt;
  EXPECT_EQ(rpt.Application(), world.App());
  rpt.LogMessage("Critical", "Attached");

  const auto other = std::make_shared<spreadsheet::Application>();
  bookforge::testing::SavedWorkbook(other, world.Folder(), "Other.xlsx");
  // Init changes the application that the object works on, but not the one the logger describes:
  // the second line still names Book1.xlsx.
  rpt.Init(other);
  EXPECT_EQ(rpt.Application(), other);
  rpt.LogMessage("Informational", "After Init");
  EXPECT_EQ(world.LogLines(), (std::vector<std::string>{"(Excel) Workbook: Book1.xlsx.  Attached (Critical)",
                                                        "(Excel) Workbook: Book1.xlsx.  After Init (Informational)"}));
}

TEST(GRptUtilities, LogMessageReturnsNormallyWhenTheLoggerFails) {
  const LogWorld world;
  GRptUtilities rpt;
  // Neither an unknown level nor a missing application may reach the caller as an error, and
  // neither creates a log file. The object is built before the application is removed, since
  // construction would fail afterwards.
  rpt.LogMessage("Unknown", "no level");
  spreadsheet::SetRunningApplication(nullptr);
  rpt.LogMessage("Critical", "no application");
  EXPECT_FALSE(std::filesystem::exists(world.Log()));
}

TEST(GRptUtilities, TheTaskContextIsSharedOnAThreadAndPrivateToIt) {
  const LogWorld world;
  // A fresh thread guarantees empty starting values, whatever earlier tests have set on the main
  // thread.
  InFreshThread([] {
    GRptUtilities first;
    EXPECT_EQ(first.Host(), "");
    EXPECT_EQ(first.Port(), 0);
    EXPECT_EQ(first.User(), "");
    EXPECT_EQ(first.Password(), "");
    EXPECT_EQ(first.TaskID(), "");

    first.Host("dataserver");
    first.Port(6444);
    first.User("demo");
    first.Password("secret");
    first.TaskID("1702");
    const GRptUtilities second;
    EXPECT_EQ(second.Host(), "dataserver");
    EXPECT_EQ(second.Port(), 6444);
    EXPECT_EQ(second.User(), "demo");
    EXPECT_EQ(second.Password(), "secret") << "kept plain";
    EXPECT_EQ(second.TaskID(), "1702");

    // The inner thread starts empty although the outer one has values, and its own writes must not
    // show up in the outer thread afterwards.
    InFreshThread([] {
      GRptUtilities elsewhere;
      EXPECT_EQ(elsewhere.Host(), "");
      EXPECT_EQ(elsewhere.Port(), 0);
      EXPECT_EQ(elsewhere.TaskID(), "");
      elsewhere.Host("other");
      elsewhere.Port(1);
    });
    EXPECT_EQ(second.Host(), "dataserver");
    EXPECT_EQ(second.Port(), 6444);
  });
}

TEST(GRptUtilities, TheProductTextsAreFixed) {
  const LogWorld world;
  const GRptUtilities rpt;
  EXPECT_EQ(rpt.Get_PRODUCT_USER_ROOT_KEY(), "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo");
  EXPECT_EQ(rpt.Get_PRODUCT_MACHINE_ROOT_KEY(), "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo");
  EXPECT_EQ(rpt.Get_PRODUCT_NAME(), "Nerimo");
}

TEST(GQUDUtilities, HelpTextsAreFixedAndTheInstallFolderEndsInOneBackslash) {
  const GQUDUtilities qud;
  EXPECT_EQ(qud.GetQUDHelpPath(), "\\Help\\Orvane");
  EXPECT_EQ(qud.GetQUDUserGuideName(), "quduserguide.chm");

  struct Case {
    std::optional<std::string> stored;  // nothing: the value is missing
    std::string expected;
  };
  // A backslash is added only when it is lacking, so the second case is not doubled. Without a
  // stored value the result is the backslash alone.
  const Case cases[] = {{"C:\\App", "C:\\App\\"}, {"C:\\App\\", "C:\\App\\"}, {std::nullopt, "\\"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(missing)"));
    // Each case gets its own prefix, so a value stored by one case cannot be seen by the next.
    const runtime::testing::TempPrefix prefix;
    // Creates the key itself, so that the case without a value tests a missing value in an
    // existing key. The check after the loop covers the missing key.
    testing::SetValue(testing::kSetupKey, "Other", "x");
    if (c.stored) testing::SetValue(testing::kSetupKey, "AppRootFolder", *c.stored);
    EXPECT_EQ(qud.GetAppRootFolder(), c.expected);
  }
  const runtime::testing::TempPrefix noKey;
  EXPECT_EQ(qud.GetAppRootFolder(), "\\");
}

TEST(Registration, TheCreatableClassesAreFoundByProgId) {
  const LogWorld world;
  RegisterClasses();
  EXPECT_NE(std::dynamic_pointer_cast<GRptUtilities>(runtime::CreateObject("Bookkit.GRptUtilities")), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<GQUDUtilities>(runtime::CreateObject("Bookkit.GQUDUtilities")), nullptr);
  // The lower-case spelling shows that ProgIds are matched without regard to case.
  EXPECT_NE(std::dynamic_pointer_cast<CStatus>(runtime::CreateObject("bookkit.cstatus")), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<CExcelLogger>(runtime::CreateObject("Bookkit.CExcelLogger")), nullptr);
}

}  // namespace
}  // namespace bookkit
