/*
 * Exercises the assembled GUtility object, one small check or more per topic, to show that the
 * mixins work together through a single name. The bodies run in fresh threads because product
 * names, busy counters and similar state belong to the thread, so nothing set here reaches another
 * test. The second test proves that separation by nesting one thread in another.
 */
#include "toolbase/gutility.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/variant.hpp"

namespace toolbase {
namespace {

using runtime::testing::ErrorRaisedBy;
using runtime::testing::InFreshThread;

// Members of every mixin, called through the assembled object: a name that two
// mixins declared would not compile here.
TEST(GUtility, ReachesTheMembersOfEveryTopic) {
  // Created before the thread starts and destroyed after it, so the drive_c path expected below
  // stays valid throughout.
  runtime::testing::TempPrefix prefix;
  InFreshThread([&] {
    // errors
    EXPECT_EQ(GUtility.ObjectError(runtime::ComNumber(1719)), 1719);
    // 999 is added to 0x80040000, giving 0x800403E7, which is -2147220505 as a signed 32-bit
    // number; the failed assertion below carries the same number.
    EXPECT_EQ(GUtility.COMError(999), -2147220505);
    EXPECT_EQ(GUtility.GlobalErrorHandler()->Project(), "Utilities");
    EXPECT_EQ(GUtility.ErrorHandlers()->Count(), 0);
    const runtime::ComError assertion =
        ErrorRaisedBy([] { GUtility.GlobalAssertion(false, "Toolbase", "CColumns", "Add"); });
    EXPECT_EQ(assertion.Number(), static_cast<int32_t>(0x800403E7));
    EXPECT_EQ(assertion.Source(), "Utilities.CErrorHandler.Raise");
    EXPECT_EQ(assertion.Description(), "Initialization Error: Attempt to use uninitialized CErrorHandler.");

    // substitution, text, CDATA
    EXPECT_EQ(GUtility.SubstituteArgs("$1=$2", {"x", 2}), "x=2");
    // With no arguments the result is empty, not the unfilled format.
    EXPECT_EQ(GUtility.SubstituteArgs("$1"), "");
    EXPECT_EQ(GUtility.Quote("abc"), "'abc'");
    EXPECT_EQ(GUtility.FixPath("logs"), "logs/");
    // The upper bound 2 takes in the third part, where 2 outranks the part that "8.1" lacks.
    EXPECT_EQ(GUtility.CompareVersionArrays("8.1.2", "8.1", 2), 1);
    // A CDATA section cannot contain "]]>", so the section is closed after the first bracket and a
    // new one opens before the second.
    EXPECT_EQ(GUtility.SplitCDATA("a]]>b"), "a]]]><![CDATA[]>b");
    EXPECT_EQ(GUtility.RestoreCDATA(GUtility.ProtectCDATA("a]]>b")), "a]]>b");

    // identity
    EXPECT_EQ(GUtility.CompanyName(), "Velquor");
    EXPECT_EQ(GUtility.ProductType(), "Standard Install");
    GUtility.SetAppInstallPath("C:\\Program Files\\Viz 2.1 Odivuro Zazivoz");
    EXPECT_EQ(GUtility.AppInstallPath("Logs"),
              (prefix.Path() / "drive_c/Program Files/Viz 2.1 Odivuro Zazivoz/Logs").string());
    GUtility.ProductFullName("Viz 2.1 Odivuro Zazivoz");
    EXPECT_EQ(GUtility.ProductFullName(), "Viz 2.1 Odivuro Zazivoz");

    // busy counters
    GUtility.IncrementServerBusy("test");
    EXPECT_TRUE(GUtility.IsServerBusy());
    EXPECT_TRUE(GUtility.IsAppBusy());
    // Only the server counter is raised at this point; the default call counts it, the call with
    // (false, true) does not.
    EXPECT_FALSE(GUtility.IsAppBusy(false, true));
    GUtility.IncrementConnectionBusy("RunQuerySync");
    EXPECT_TRUE(GUtility.IsConnectionBusy());
    EXPECT_EQ(GUtility.MaxTimeSlices(), 24);

    // passwords
    EXPECT_EQ(GUtility.EncryptionKeySize(), 2);
    EXPECT_EQ(GUtility.DecryptUserPassword(GUtility.EncryptUserPassword("secret")), "secret");
    EXPECT_FALSE(GUtility.IsPrintableString("tab\t"));

    // processes, wildcards, flags, named values, history, instances
    EXPECT_EQ(GUtility.CreateGUIDString().size(), 36U);
    EXPECT_TRUE(GUtility.MatchPattern("report.xls", "*.xls", true, false));
    // 5 is 101 in binary, so two flags are set.
    EXPECT_EQ(GUtility.CountTrueBooleanArray(5), 2);
    EXPECT_EQ(GUtility.NamedValue("Host", "dbhost")->Name(), "Host");
    EXPECT_EQ(GUtility.URLHistory(), GUtility.URLHistory());
    EXPECT_EQ(GUtility.GetWindowClass(0), "");
  });
}

TEST(GUtility, IsOnePerThread) {
  InFreshThread([] {
    GUtility.ProductName("Nerimo");
    GUtility.IncrementServerBusy("test");
    InFreshThread([] {
      EXPECT_EQ(GUtility.ProductName(), "");
      EXPECT_FALSE(GUtility.IsServerBusy());
    });
    EXPECT_EQ(GUtility.ProductName(), "Nerimo");
    EXPECT_TRUE(GUtility.IsServerBusy());
  });
}

}  // namespace
}  // namespace toolbase
