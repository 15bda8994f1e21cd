// Product information and server settings against the stand-in's demo world
// and per-test rows, with a scripted presenter and a private registry.
#include "storekit/mdbutil_settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataserver/server.hpp"
#include "noticedesk/mmsghandler.hpp"
#include "runtime/registry.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "storekit/cconnection.hpp"
#include "storekit/gdbutil.hpp"
#include "storekit/test_support.hpp"
#include "toolbase/gutility.hpp"

namespace storekit {

namespace {

using runtime::ComError;
using runtime::testing::ErrorRaisedBy;
using runtime::testing::InFreshThread;
using testing::FixtureScript;
using testing::ScriptedBoxes;
using testing::SqlTexts;
using testing::StandIn;
using toolbase::GUtility;

// The eight expectations on GUtility cover the eight values, the last two being one slice count
// asked without and with the busy-hour flag. The added rows go in before the call because
// InitializeProductInfo reads the table at that moment.
TEST(ProductInfo, InitializeSetsTheEightUtilityValues) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    // A repeated property (in another case) and a NULL one are skipped.
    GDBUtil.ExecuteRequest("INSERT INTO PM_PRODUCT_INFO VALUES ('productname', 'Other')");
    GDBUtil.ExecuteRequest("INSERT INTO PM_PRODUCT_INFO VALUES (NULL, 'Orphan')");
    // A NULL Value is kept as an empty string, so the lookup below gives "" and does not raise;
    // asking for it as "EMPTY" also shows that a property's letter case does not matter.
    GDBUtil.ExecuteRequest("INSERT INTO PM_PRODUCT_INFO VALUES ('Empty', NULL)");
    GDBUtil.InitializeProductInfo();
    EXPECT_EQ(GUtility.ProductName(), "Nerimo");
    EXPECT_EQ(GUtility.ProductFullName(), "Velquor Nerimo");
    EXPECT_EQ(GUtility.ProductRelease(), "2.1");
    EXPECT_EQ(GUtility.ProductVersion(), "2.1.0");
    EXPECT_EQ(GUtility.ProductType(), "Standard Install");
    EXPECT_EQ(GUtility.MainAppIconFile(), "Nerimo.ico");
    // These counts shape the time slices elsewhere: 96 slices make 86400 / 96 = 900 seconds each,
    // 24 busy-hour slices make 3600.
    EXPECT_EQ(GUtility.MaxTimeSlices(false), 96);
    EXPECT_EQ(GUtility.MaxTimeSlices(true), 24);
    EXPECT_EQ(MDBUtil::GetProductInfoValue("EMPTY"), "");
    EXPECT_EQ(MDBUtil::GetProductInfoValue("MainAppIconFile"), "Nerimo.ico") << "loading went on past them";
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

// The properties are checked in the order ProductFullName, ProductName, ProductVersion,
// ProductRelease, and the first one missing is named. Two cases delete a pair listed in the
// reverse of that order, so the name in the error can come only from the check order, not from the
// order of deletion.
TEST(ProductInfo, MissingPropertiesRaiseNamingTheFirstInCheckOrder) {
  const struct {
    std::vector<std::string> deleted;
    std::string named;
  } cases[] = {
      {{"ProductVersion"}, "ProductVersion"},
      {{"ProductRelease", "ProductVersion"}, "ProductVersion"},
      {{"ProductRelease"}, "ProductRelease"},
      {{"ProductName", "ProductFullName"}, "ProductFullName"},
  };
  for (const auto& c : cases) {
    // Product rows are kept per thread, so each case needs a fresh thread; otherwise rows read by
    // an earlier case could hide the deletion.
    InFreshThread([&] {
      StandIn standIn;
      ScriptedBoxes boxes;
      for (const std::string& property : c.deleted) {
        GDBUtil.ExecuteRequest("DELETE FROM PM_PRODUCT_INFO WHERE PROPERTY = '" + property + "'");
      }
      const ComError error = ErrorRaisedBy([] { GDBUtil.InitializeProductInfo(); });
      EXPECT_EQ(error.Number(), MDBUtil::DBUtilErrorNumber(dbuProductInfoError));
      EXPECT_EQ(error.Description(), "Property '" + c.named + "' missing from PM_PRODUCT_INFO");
    });
  }
}

// A broken query yields no rows, which then looks the same as an empty table: the first property
// checked, ProductFullName, is reported missing. The connection fault itself shows up only in the
// box of ExecuteQuery, and the count of one box proves that the raise adds no second one.
TEST(ProductInfo, AFailedQueryLeavesNoProductInformationAfterItsBox) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    standIn.server().SetFaults({dataserver::ParseFault("close-mid-frame@PM_PRODUCT_INFO")});
    const ComError error = ErrorRaisedBy([] { GDBUtil.InitializeProductInfo(); });
    EXPECT_EQ(error.Description(), "Property 'ProductFullName' missing from PM_PRODUCT_INFO");
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].starts_with("Error ExecuteQuery:")) << boxes.Texts()[0];
  });
}

// ProductType must equal "Enterprise Server" as a whole with letter case ignored: the lower-case
// value counts, the one with " 2" behind it does not, and a missing property means no enterprise
// server. The four other features are on in all three cases, whatever the product type.
TEST(ProductInfo, ConnectionFeaturesTellAnEnterpriseServer) {
  const struct {
    const char* fixture;
    bool enterprise;
  } cases[] = {
      {"DELETE FROM PM_PRODUCT_INFO WHERE PROPERTY = 'ProductType'", false},
      {"UPDATE PM_PRODUCT_INFO SET VALUE = 'enterprise server' WHERE PROPERTY = 'ProductType'", true},
      {"UPDATE PM_PRODUCT_INFO SET VALUE = 'Enterprise Server 2' WHERE PROPERTY = 'ProductType'", false},
  };
  for (const auto& c : cases) {
    InFreshThread([&] {
      StandIn standIn;
      ScriptedBoxes boxes;
      // The row has to change before the connection works out its features, since these are what
      // the expectations look at.
      GDBUtil.ExecuteRequest(c.fixture);
      CConnection connection;
      EXPECT_TRUE(connection.InitializeConnectionFeatures());
      EXPECT_EQ(connection.IsEnterpriseServer(), c.enterprise) << c.fixture;
      EXPECT_TRUE(connection.QudEnabled() && connection.SoftAlarmsEnabled() && connection.AggregatorEnabled() &&
                  connection.PCMDEnabled());
    });
  }
}

// The value goes through three states in one thread: "" before any read, "True" from the demo row,
// and "False" once the row is gone.
TEST(ServerSettings, NHighAttemptsReadsTheSystemValue) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    EXPECT_EQ(GDBUtil.NHighAttemptsEnabled(), "");
    GDBUtil.LoadOtherInfo();
    EXPECT_EQ(GDBUtil.NHighAttemptsEnabled(), "True");
    // NHighAttemptsEnabled only hands back the kept value and sends nothing, so the last request
    // is still the one from LoadOtherInfo. The text is compared exactly, down to the two spaces
    // before WHERE.
    EXPECT_EQ(SqlTexts(standIn.Requests()).back(),
              "SELECT Name, Value FROM VQ_System_Values_V  WHERE Name = 'EnableNHighAttempts'");
    GDBUtil.ExecuteRequest("DELETE FROM VQ_SYSTEM_VALUE WHERE VARIABLE_ID = 1");
    // This call asks the server again; a value kept from LoadOtherInfo would still read "True".
    GDBUtil.GetNHighAttemptsValue();
    EXPECT_EQ(GDBUtil.NHighAttemptsEnabled(), "False");
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

// The server counts the days from 0 and the client from 1, so the result is the value plus one,
// and anything above 7 falls back to 1. "6" gives 7, while "7" gives 8 and therefore "1".
TEST(ServerSettings, FirstDayOfTheWeekIsOneAboveTheServersAndKept) {
  const struct {
    const char* value;
    const char* day;
  } cases[] = {{"0", "1"}, {"6", "7"}, {"7", "1"}, {"1", "2"}};
  for (const auto& c : cases) {
    InFreshThread([&] {
      StandIn standIn;
      ScriptedBoxes boxes;
      GDBUtil.ExecuteRequest("UPDATE VQ_SYSTEM_VALUE SET VALUE = '" + std::string(c.value) +
                             "' WHERE VARIABLE_ID = 2");
      EXPECT_EQ(GDBUtil.SystemFirstDayOfWeek(), c.day) << c.value;
      // Clearing the log first means that a request found after the second call could come only
      // from that call.
      standIn.ClearRequests();
      EXPECT_EQ(GDBUtil.SystemFirstDayOfWeek(), c.day);
      EXPECT_TRUE(standIn.Requests().empty()) << "kept";
    });
  }
  // All three bad values share one thread on purpose: a read that raises keeps nothing, so the
  // next call goes to the server again and meets the next bad value. No box appears, because the
  // queries succeed and only the conversion or the missing row raises.
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    GDBUtil.ExecuteRequest("UPDATE VQ_SYSTEM_VALUE SET VALUE = 'Monday' WHERE VARIABLE_ID = 2");
    EXPECT_THROW(GDBUtil.SystemFirstDayOfWeek(), ComError);
    GDBUtil.ExecuteRequest("UPDATE VQ_SYSTEM_VALUE SET VALUE = NULL WHERE VARIABLE_ID = 2");
    EXPECT_THROW(GDBUtil.SystemFirstDayOfWeek(), ComError);
    GDBUtil.ExecuteRequest("DELETE FROM VQ_SYSTEM_VALUE WHERE VARIABLE_ID = 2");
    EXPECT_THROW(GDBUtil.SystemFirstDayOfWeek(), ComError) << "no row";
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

// Two conditions are needed for a supported release: the ORV_ANE_SYSTEM table must exist and a
// version value must be listed. The first block has the value but not the table.
TEST(ServerSettings, EditionReleasesAreKeysOfRAndTheNumber) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    GDBUtil.ExecuteRequest("INSERT INTO VQ_SYSTEM_VARIABLE VALUES (60, 'OrvaneVersionR16')");
    GDBUtil.ExecuteRequest("INSERT INTO VQ_SYSTEM_VALUE VALUES (60, '16')");
    EXPECT_FALSE(GDBUtil.IsOrvaneVersionSupported("R16")) << "no ORV_ANE_SYSTEM table";
  });
  // The key is built from the Value, not from the variable's name: rows 60 and 61 both hold 16 and
  // share the key "R16", and row 62 behind them must still arrive as "R17".
  const FixtureScript fixture(
      "CREATE TABLE ORV_ANE_SYSTEM (ID NUMBER(10));"
      "INSERT INTO VQ_SYSTEM_VARIABLE VALUES (60, 'OrvaneVersionR16'), (61, 'OrvaneVersionR16b'),"
      " (62, 'OrvaneVersionR17');"
      "INSERT INTO VQ_SYSTEM_VALUE VALUES (60, '16'), (61, '16'), (62, '17');");
  InFreshThread([&] {
    // The table comes with the server's options and the thread is new, so the answer of the first
    // block, where the table was absent, cannot carry over.
    StandIn standIn(fixture.Options());
    ScriptedBoxes boxes;
    EXPECT_TRUE(GDBUtil.IsOrvaneVersionSupported("R16"));
    EXPECT_TRUE(GDBUtil.IsOrvaneVersionSupported("r16"));
    EXPECT_FALSE(GDBUtil.IsOrvaneVersionSupported("16"));
    EXPECT_TRUE(GDBUtil.IsOrvaneVersionSupported("R17")) << "a repeated release does not end the list";
    EXPECT_FALSE(GDBUtil.IsOrvaneVersionSupported("R18"));
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

// Both halves must hold. The cases remove one at a time: the table, the client's name (key
// present, value empty), and the whole registry key.
TEST(ServerSettings, EmailNeedsAMailClientAndTheMailTable) {
  const struct {
    const char* mailClient;  // nullptr: no key
    bool table;
    bool enabled;
  } cases[] = {
      {"Mailer", true, true}, {"Mailer", false, false}, {"", true, false}, {nullptr, true, false},
  };
  for (const auto& c : cases) {
    const FixtureScript fixture(c.table ? "" : "DROP TABLE PM_EMAIL_ADDRESS; DROP TABLE PM_EMAIL;");
    InFreshThread([&] {
      // The prefix gives each case its own registry and must be in place before the store is
      // fetched, or a client written by one case would be found by the next.
      runtime::testing::TempPrefix prefix;
      if (c.mailClient != nullptr) {
        const auto store = runtime::RegistryStore::Current();
        // The empty value name addresses the key's default value, which is where Windows names the
        // default mail client.
        store->SetValue(store->CreateKey("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\Mail"), "", c.mailClient);
      }
      StandIn standIn(fixture.Options());
      ScriptedBoxes boxes;
      EXPECT_EQ(GDBUtil.EmailEnabled(), c.enabled) << (c.mailClient ? c.mailClient : "no key") << c.table;
      EXPECT_TRUE(boxes.Shown().empty());
    });
  }
}

// Both output arguments are filled whether the answer is true or false. The function is asked on
// each call, so setting the host turns the answer within the same thread and resets the code and
// the message.
TEST(ServerSettings, SmtpReadyFollowsTheFunctionsResult) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    // Starts at -1, a value neither outcome expects, so an untouched output would be noticed.
    int32_t code = -1;
    std::string message;
    EXPECT_FALSE(GDBUtil.Is_SMTP_Ready(code, message));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(message, "SMTP host is not set");
    GDBUtil.ExecuteRequest("INSERT INTO VQ_SYSTEM_VARIABLE VALUES (50, 'SMTPHost')");
    GDBUtil.ExecuteRequest("INSERT INTO VQ_SYSTEM_VALUE VALUES (50, 'mail.example')");
    EXPECT_TRUE(GDBUtil.Is_SMTP_Ready(code, message));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(message, "");
  });
  const FixtureScript fixture("");
  InFreshThread([&] {
    dataserver::ServerOptions options = fixture.Options();
    // Without the function on the server the request itself fails, which is raised to the caller
    // and not turned into "not ready".
    options.omitted = {"CHECK_SMTP_VAL"};
    StandIn standIn(options);
    ScriptedBoxes boxes;
    int32_t code = 0;
    std::string message;
    EXPECT_THROW(GDBUtil.Is_SMTP_Ready(code, message), ComError) << "the request's error reaches the caller";
  });
}

TEST(ServerSettings, ChannelSetPlansAndTimeScopesOfAGroup) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    EXPECT_TRUE(GDBUtil.IsCspNeeded(1));
    EXPECT_TRUE(GDBUtil.IsDtsNeeded(1));
    EXPECT_FALSE(GDBUtil.IsCspNeeded(2));
    // The first recorded request is the one from IsCspNeeded(1), so the call sends no other query
    // ahead of it. The group number is written straight into the text.
    EXPECT_EQ(SqlTexts(standIn.Requests()).front(),
              "SELECT A.Id, B.GROUP_ID, C.Id Report_Id, C.CHANSETPLANID From JOB_GROUP A, JOB_GROUP_ITEM B, "
              "PM_REPORT C Where (B.GROUP_ID = A.ID) AND (B.DOCUMENT_ID = C.ID) AND (A.ID =1) AND "
              "(C.CHANSETPLANID IS NOT NULL)");
    // Clearing the plans turns the first answer but not the second, so the two checks are
    // independent; it also shows that IsCspNeeded asks anew and does not keep its earlier true.
    GDBUtil.ExecuteRequest("UPDATE PM_REPORT SET CHANSETPLANID = NULL");
    EXPECT_FALSE(GDBUtil.IsCspNeeded(1));
    EXPECT_TRUE(GDBUtil.IsDtsNeeded(1));
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

// LastEntityUpdate and LastFieldUpdate fetch and keep a stamp; EntitiesCurrent and FieldsCurrent
// compare it with the server's present one. The kept stamps have to be loaded first, and the two
// kinds never affect each other.
TEST(ServerSettings, UpdateStampsSayCurrentUntilTheServerChanges) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    GDBUtil.ExecuteRequest("INSERT INTO EA_LAST_UPDATE VALUES ('ENTITY', '2024-03-04 06:00:00')");
    GDBUtil.ExecuteRequest("INSERT INTO EA_LAST_UPDATE VALUES ('FIELD', '2024-03-04 06:00:00')");
    GDBUtil.LastEntityUpdate();
    GDBUtil.LastFieldUpdate();
    EXPECT_TRUE(GDBUtil.EntitiesCurrent());
    EXPECT_TRUE(GDBUtil.FieldsCurrent());
    // Adding an entity moves the server's entity stamp past the kept one and leaves the field
    // stamp alone.
    MDBUtil::ProcedureCall add;
    add.Start("EA_Client.Add_Common_Entity", true).String("Region").Integer(0);
    add.Execute();
    EXPECT_FALSE(GDBUtil.EntitiesCurrent()) << "the server changed since";
    EXPECT_TRUE(GDBUtil.FieldsCurrent());
    GDBUtil.LastEntityUpdate();
    EXPECT_TRUE(GDBUtil.EntitiesCurrent());
    // The server's stamp now lies before the kept one (2023 against 2024). Only a later server
    // stamp makes the fields stale, so they still count as current.
    GDBUtil.ExecuteRequest("UPDATE EA_LAST_UPDATE SET UPDATE_TIME = '2023-01-01 00:00:00' WHERE KIND = 'FIELD'");
    EXPECT_TRUE(GDBUtil.FieldsCurrent()) << "the kept stamp is later";
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

// The first copy creates a new stored query with both text rows and returns its id. The copy back
// to an existing query returns -1.
TEST(ServerSettings, ScenarioQueryCopies) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    GDBUtil.ExecuteRequest("INSERT INTO VQQ_QUERY VALUES (40, 'Q')");
    GDBUtil.ExecuteRequest("INSERT INTO VQQ_QUERY_TEXT VALUES (40, 1, 'SELECT 1')");
    GDBUtil.ExecuteRequest("INSERT INTO VQQ_QUERY_TEXT VALUES (40, 2, 'FROM DUAL')");
    const int32_t copy = GDBUtil.CopyScenarioQueryText(40, 0);
    EXPECT_GT(copy, 0);
    EXPECT_NE(copy, 40);
    const std::string rows = "SELECT count(*) FROM VQQ_QUERY_TEXT WHERE QUERY_ID = ";
    EXPECT_EQ(GDBUtil.ExecuteQueryReturningLong(rows + std::to_string(copy)), 2);
    // With one row left in the original, the count below tells replacing from adding: the copy
    // ends with 1 row, where adding would give 3.
    GDBUtil.ExecuteRequest("DELETE FROM VQQ_QUERY_TEXT WHERE QUERY_ID = 40 AND QUERY_ROW = 2");
    EXPECT_EQ(GDBUtil.CopyOriginalQueryText(40, copy), -1);
    EXPECT_EQ(GDBUtil.ExecuteQueryReturningLong(rows + std::to_string(copy)), 1);
    EXPECT_THROW(GDBUtil.CopyOriginalQueryText(40, 999), ComError) << "an unknown query";
    EXPECT_THROW(GDBUtil.CopyScenarioQueryText(999, 0), ComError);
  });
}

// Each reason ends in a line break and this text starts with one, which leaves an empty line
// between the reasons and the warning. The group's wording differs, so it is spelled out in full
// where it is checked.
constexpr std::string_view kReportWarning =
    "\r\nWhen this report is run it may be time consuming and/or may place an unusual load on the server. "
    "\r\nDo you wish to continue?";

// The result says "do not run": Yes gives false and No gives true. A report without reasons gives
// false with no question. The answer is not kept, so each call on report 11 asks again.
TEST(LengthyReports, TheUserDecidesOnAFlaggedReport) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    GDBUtil.ExecuteRequest("INSERT INTO LENGTHY_REPORT VALUES (11, 'Many cells')");
    GDBUtil.ExecuteRequest("INSERT INTO LENGTHY_REPORT VALUES (11, 'Long period')");
    EXPECT_FALSE(GDBUtil.IsLengthyReport(12)) << "no reason, no question";
    EXPECT_TRUE(boxes.Shown().empty());
    // An answer has to be queued before the call that shows the box.
    boxes.Queue(noticedesk::msghYes);
    EXPECT_FALSE(GDBUtil.IsLengthyReport(11));
    boxes.Queue(noticedesk::msghNo);
    EXPECT_TRUE(GDBUtil.IsLengthyReport(11));
    ASSERT_EQ(boxes.Shown().size(), 2u);
    const runtime::ui::Dialog box = boxes.Shown().back();
    EXPECT_EQ(box.Text, "Many cells\r\nLong period\r\n" + std::string(kReportWarning));
    EXPECT_EQ(box.Title, "Lengthy/Complex Report Warning");
    EXPECT_EQ(box.Style, 292);
    boxes.Queue(noticedesk::msghNo);
    EXPECT_TRUE(GDBUtil.IsLengthyReportGroup(1));
    EXPECT_EQ(boxes.Shown().back().Text,
              "Many cells\r\nLong period\r\n\r\nWhen the above report(s) are run they may be time consuming and/or "
              "may place an unusual load on the server.\r\nDo you wish to continue?");
  });
}

// Where the package is absent, reports count as not lengthy and run without a question.
TEST(LengthyReports, AServerWithoutThePackageIsNeverAsked) {
  const FixtureScript fixture("");
  InFreshThread([&] {
    dataserver::ServerOptions options = fixture.Options();
    options.omitted = {"LENGTHYREPORT"};
    StandIn standIn(options);
    ScriptedBoxes boxes;
    EXPECT_FALSE(GDBUtil.IsLengthyReport(11));
    EXPECT_FALSE(GDBUtil.IsLengthyReportGroup(1));
    EXPECT_FALSE(GDBUtil.LengthyReportsConfigured());
    // No stored procedure may be called, since the package that holds it is not there. The three
    // calls share a single request, the search for the package, whose negative result is kept for
    // the thread.
    for (const std::string& request : standIn.Requests()) {
      EXPECT_EQ(request.find("PROCEDURE"), std::string::npos) << request;
    }
    EXPECT_EQ(standIn.Requests().size(), 1u) << "the package is looked for once";
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

}  // namespace

}  // namespace storekit
