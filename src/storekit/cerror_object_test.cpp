// The error object from real server errors of the stand-in, its text block in
// every shape, raising the snapshot again, and the DBUtil errors with their
// numbers and texts.
#include "storekit/cerror_object.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "askwire/cxml_query.hpp"
#include "askwire/mxml_util_answers.hpp"
#include "markupworks/cxmlobject.hpp"
#include "markupworks/test_support.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "storekit/gdbutil.hpp"
#include "storekit/test_support.hpp"
#include "toolbase/cerror_handler.hpp"

namespace storekit {

namespace {

using runtime::ComError;
using runtime::Variant;
using runtime::testing::ErrorRaisedBy;
using runtime::testing::InFreshThread;
using testing::StandIn;

// The error a statement raises on the stand-in.
ComError ServerError(std::string_view sql) {
  // The query is local to this helper and gone when the error comes back, so a snapshot made by
  // the caller gets its server details from the thread's last server error answer, not from the
  // query.
  askwire::CXML_Query q;
  return ErrorRaisedBy([&] { q.Execute(sql); });
}

TEST(CErrorObject, ClassifiesRealServerErrorsAndWritesTheirBlock) {
  StandIn standIn;
  // Each row ties a statement to the server number it provokes and the class expected for it. The
  // last row fails for a reason other than a constraint: 942 is still a server error, so it must
  // come out as dbeUnknown and not as dbeNone.
  const struct {
    const char* sql;
    int32_t dbNumber;
    EDBErrorType type;
    const char* description;
  } cases[] = {
      {"DELETE FROM PM_DESTINATION WHERE ID = 1", 2292, dbeIntegrityConstraintViolated_ChildRecordFound,
       "ORA-02292: integrity constraint violated - child record found (FOREIGN KEY constraint failed)"},
      {"INSERT INTO RG_TASKLIST (ID, JOBID) VALUES (999, 999)", 2291, dbeIntegrityConstraintViolated_ParentKeyNotFound,
       "ORA-02291: integrity constraint violated - parent key not found (FOREIGN KEY constraint failed)"},
      {"INSERT INTO PM_PRODUCT_INFO VALUES ('ProductName', 'Other')", 1, dbeUniqueConstraintViolated,
       "ORA-00001: unique constraint (PM_PRODUCT_INFO.PROPERTY) violated "
       "(UNIQUE constraint failed: PM_PRODUCT_INFO.PROPERTY)"},
      {"SELECT * FROM MISSING_TABLE", 942, dbeUnknown,
       "ORA-00942: table or view does not exist (no such table: MISSING_TABLE)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // The snapshot has to follow its own failure directly. The server fields come from the
    // thread's last error answer, so another failing statement in between would pair this error
    // with the wrong details.
    const ComError failure = ServerError(c.sql);
    const CErrorObject error(failure);
    // Two numbers live side by side: Number() keeps the query library's general response error,
    // while DBNumber() holds the server's own, such as 2292.
    EXPECT_EQ(error.Number(), askwire::MXML_Util::XmlqNumber(askwire::xmlqResponseError));
    EXPECT_EQ(error.Source(), failure.Source());
    EXPECT_EQ(error.Description(), failure.Description());
    EXPECT_TRUE(error.IsDBError());
    EXPECT_FALSE(error.IsConnectionError());
    EXPECT_EQ(error.ConnectionErrorDescription(), "");
    EXPECT_EQ(error.DBNumber(), c.dbNumber);
    EXPECT_EQ(error.DBErrorType(), c.type);
    EXPECT_EQ(error.DBSource(), "SQL (dataserver)");
    EXPECT_EQ(error.DBOriginator(), "dataserver");
    EXPECT_EQ(error.DBDescription(), c.description);
    EXPECT_EQ(error.DBData(), "");
    // For a server error the block is built from the server fields. The first row therefore reads
    // "Error: 2292" and "Source: SQL (dataserver)", although Number() and Source() still hold the
    // query library's values.
    EXPECT_EQ(error.Text(), "Error: " + std::to_string(c.dbNumber) + "\r\nDescription: " + c.description +
                                "\r\nSource: SQL (dataserver)");
    EXPECT_EQ(error.Text(Variant("row 7")), error.Text() + "\r\nDetails: row 7");
  }
}

TEST(CErrorObject, TextBlockShapes) {
  // The block prints the short code: ComNumber(1705) shows as 1705 and a plain 13 as 13. A text
  // containing CRLF leaves its heading line empty but for the trailing space and puts each of its
  // lines below, indented by four spaces; a text without CRLF stays on the heading's line.
  const struct {
    const char* name;
    ComError error;
    Variant details;
    std::string text;
  } cases[] = {
      {"source, no details", ComError(runtime::ComNumber(1705), "A.B.C", "Bad"), {},
       "Error: 1705\r\nDescription: Bad\r\nSource: A.B.C"},
      {"no source, no details: two lines", ComError(13, "", "Type mismatch"), {},
       "Error: 13\r\nDescription: Type mismatch"},
      {"details, no source", ComError(13, "", "Type mismatch"), Variant("x"),
       "Error: 13\r\nDescription: Type mismatch\r\nDetails: x"},
      {"two-line description and details, indented under their headings", ComError(5, "S", "one\r\ntwo"),
       Variant("d1\r\nd2"),
       "Error: 5\r\nDescription: \r\n    one\r\n    two\r\nSource: S\r\nDetails: \r\n    d1\r\n    d2"},
      {"a lone LF is no line break", ComError(5, "", "one\ntwo"), {}, "Error: 5\r\nDescription: one\ntwo"},
      {"Nothing as details gives none", ComError(5, "", "d"), Variant::Nothing(), "Error: 5\r\nDescription: d"},
      {"a number as details", ComError(5, "", "d"), Variant(42), "Error: 5\r\nDescription: d\r\nDetails: 42"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CErrorObject(c.error).Text(c.details), c.text) << c.name;
  }

  // One ROW object with Id 7 and the data "a|b". Its ID, class name and data become three lines,
  // so the details must take the indented shape.
  const auto object = askwire::MXML_Util::LoadXMLObject(
      "<RESPONSE Id=\"1\"><DATASET><SCHEMA><CLASS Name=\"ROW\"><DATAMEMBER Name=\"A\" Type=\"STRING\"/>"
      "<DATAMEMBER Name=\"B\" Type=\"STRING\"/></CLASS></SCHEMA><DATA><OBJECT Class=\"ROW\" Id=\"7\">"
      "<![CDATA[a|b]]></OBJECT></DATA></DATASET></RESPONSE>");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(CErrorObject(ComError(5, "", "d")).Text(Variant(object)),
            "Error: 5\r\nDescription: d\r\nDetails: \r\n    ID=7\r\n    CLASSNAME=ROW\r\n    DATA=a|b");
  // A CErrorObject is a runtime object but no CXMLObject, which makes it a handy example of
  // details that cannot be turned into text.
  EXPECT_EQ(ErrorRaisedBy([] { (void)CErrorObject(ComError(5, "", "d")).Text(Variant(std::make_shared<CErrorObject>())); })
                .Number(),
            runtime::errTypeMismatch)
      << "details that are some other object";
}

TEST(CErrorObject, ConnectionErrorsGiveTheirUserTextsThroughTheTransportsRange) {
  // Both texts are compared character by character. The spaces in front of some line breaks belong
  // to them, and trimming these would make the comparisons fail.
  const std::string connectTimeout =
      "The connection to the Data Server has taken longer than the maximum time allowed.\r\n"
      "This can be caused by a low 'Connect Timeout' value in your Connection\r\n"
      "Profile, or a Data Server failure.  Try increasing your 'Connect Timeout' using\r\n"
      "the Connection Manager, and try again.";
  const std::string failed =
      "The connection to the Data Server has failed.  This may be due to an invalid Data Server Host/Port \r\n"
      "in your Connection Profile or a network failure.  If you are trying to start the application for \r\n"
      "the first time, you may have entered invalid information in your Connection Profile.  \r\n"
      "Use the Connection Manager to verify your connection information is valid and check that \r\n"
      "your network cable is plugged in and that your network is working.";
  using markupworks::testing::TransportError;
  // The first half needs a transport handler without a range. A fresh thread provides that
  // whatever the tests before this one registered on theirs.
  InFreshThread([&] {
    // Code 24 is one of the connection codes, yet without a registered range it cannot be
    // recognised. The snapshot then falls back to the ordinary block with the number 1724, which
    // is 1700 + 24.
    const CErrorObject beforeRegistration(ComError(TransportError(24), "S", "Query to server timed out"));
    EXPECT_FALSE(beforeRegistration.IsConnectionError()) << "the transport's handler has no range yet";
    EXPECT_EQ(beforeRegistration.Text(), "Error: 1724\r\nDescription: Query to server timed out\r\nSource: S");

    // Must come after the checks above, since from here on the transport's numbers are recognised
    // on this thread.
    markupworks::testing::RegisterTransportErrors();
    // The connection codes do not form one unbroken run: 29 and 32 lie next to codes that count
    // and must still be refused. 1799 checks a number further up.
    const struct {
      int32_t number;
      std::string text;  // "" for no connection error
    } cases[] = {
        {TransportError(23), connectTimeout}, {TransportError(31), failed}, {TransportError(33), failed},
        {TransportError(29), ""},             {TransportError(32), ""},     {runtime::ComNumber(1799), ""},
    };
    for (const auto& c : cases) {
      const CErrorObject error(ComError(c.number, "S", "D"));
      // The expected text doubles as the flag: an empty one means that the snapshot is no
      // connection error, so both methods are checked from one column.
      EXPECT_EQ(error.IsConnectionError(), !c.text.empty()) << c.number;
      EXPECT_EQ(error.ConnectionErrorDescription(), c.text) << c.number;
      if (!c.text.empty()) {
        EXPECT_EQ(error.Text(Variant("dropped")), c.text) << "details are dropped";
      }
    }
  });
}

TEST(CErrorObject, RaiseAppendsTheDetailsToTheSnapshot) {
  // Built by hand, with no server involved: Raise has to give back the number, source and
  // description of the error itself, so nothing here depends on server fields.
  const CErrorObject error(ComError(runtime::ComNumber(28004), "Askwire inside CXML_Query.Query", "Bad"));
  // The details are joined on without a separator, so "Bad" and "x" give "Badx". A caller who
  // wants a space or a line break has to pass it along.
  const ComError raised = ErrorRaisedBy([&] { error.Raise("x"); });
  EXPECT_EQ(raised.Number(), runtime::ComNumber(28004));
  EXPECT_EQ(raised.Source(), "Askwire inside CXML_Query.Query");
  EXPECT_EQ(raised.Description(), "Badx");
  // "Bad" rather than "Badx" also shows that the first Raise left the snapshot as it was, so one
  // object can be raised repeatedly with different details.
  EXPECT_EQ(ErrorRaisedBy([&] { error.Raise(); }).Description(), "Bad");
  EXPECT_EQ(ErrorRaisedBy([] { CErrorObject(ComError(0, "", "")).Raise(); }).Number(), runtime::errInvalidProcedureCall)
      << "there is no error 0 to raise";
}

TEST(CErrorObject, ResetCapturesTheErrorBeingHandledAndClearEmptiesEverything) {
  StandIn standIn;
  // Written as a plain try block because the constructor without arguments finds an error only
  // while a catch block is handling it. ErrorRaisedBy would hand the error back after its handler
  // had ended.
  try {
    askwire::CXML_Query q;
    q.Execute("DELETE FROM PM_DESTINATION WHERE ID = 1");
  } catch (const ComError&) {
    CErrorObject inHandler;
    EXPECT_EQ(inHandler.DBNumber(), 2292) << "made inside the handler";
    EXPECT_EQ(inHandler.DBOriginator(), "dataserver");

    inHandler.Clear();
    EXPECT_EQ(inHandler.Number(), 0);
    EXPECT_EQ(inHandler.Source(), "");
    EXPECT_EQ(inHandler.Description(), "");
    EXPECT_EQ(inHandler.DBNumber(), 0);
    EXPECT_EQ(inHandler.DBSource(), "");
    EXPECT_EQ(inHandler.DBDescription(), "");
    EXPECT_EQ(inHandler.DBOriginator(), "") << "cleared with the other server fields";
    EXPECT_EQ(inHandler.DBErrorType(), dbeNone);
    EXPECT_FALSE(inHandler.IsDBError());

    // The catch block is still active, so the same error can be captured again. Clear emptied only
    // this object and left the thread's last server answer in place.
    inHandler.Reset();
    EXPECT_EQ(inHandler.DBNumber(), 2292);
    // An error passed in takes precedence over the one being handled. As 13 is no server error,
    // the fields of the 2292 answer must go, even though that answer was readable a moment ago.
    inHandler.Reset(ComError(13, "X", "Type mismatch"));
    EXPECT_EQ(inHandler.DBOriginator(), "") << "no server error, no originator";
    EXPECT_EQ(inHandler.DBErrorType(), dbeNone);
  }
  // The handler has ended, so the same constructor now yields an empty snapshot. Its text still
  // has the first two lines, with the number 0 and nothing after "Description: ".
  CErrorObject outside;
  EXPECT_EQ(outside.Number(), 0) << "no error is being handled";
  EXPECT_EQ(outside.Text(), "Error: 0\r\nDescription: ");
}

TEST(DBUtilErrors, RegisteredAtBase1800WithTheirTextsAndSources) {
  InFreshThread([] {
    testing::ScriptedBoxes boxes;
    const auto& handler = GDBUtil.DBUtilErrorHandler();
    EXPECT_EQ(handler->Project(), "DBUtil");
    EXPECT_EQ(handler->Base(), 1800);
    EXPECT_EQ(handler->Size(), 100);
    EXPECT_EQ(GDBUtil.DBUtilErrorHandler(), handler) << "one per thread";

    // The product name is passed in every case, but only the first and last texts show it. The
    // member name only ends up in the source, so "M" will do where no particular one matters.
    const struct {
      EDBUtilErrorCode code;
      const char* member;
      const char* text;
    } cases[] = {
        {dbuProductInstallationError, "LoadMachineInfo", "Unable to find product installation (Nerimo)."},
        {dbuConnectionProfileError, "M", "Connection Profile not found."},
        {dbuLoginCancelledError, "M", "Login cancelled."},
        {dbuMachineIdError, "LoadMachineId", "Unable to load MachineId from database."},
        {dbuAutoLoginError, "M", "Unable to login using current Connection Profile."},
        {dbuNoDataError, "ExecuteQuery", "Query returned no records."},
        {dbuNoSystemOptions, "M",
         "System Options Not Set\r\nPlease setup your System Options first or contact your System Administrator."},
        {dbuEARemoteUserError, "FindOrCreateUser", "User Not an Enterprise Remote User."},
        {dbuEADataAdminUserError, "FindOrCreateUser", "User Not a Data Admin User."},
        {dbuDSMonitorError, "M", "DSMonitor initialization failed."},
        {dbuOutputServicePortError, "M", "Unable to obtain OutputServicePort from DataServer."},
        {dbuProductInfoError, "M", "Property 'Nerimo' missing from PM_PRODUCT_INFO"},
    };
    for (const auto& c : cases) {
      const ComError e = ErrorRaisedBy([&] { MDBUtil::RaiseError(c.code, c.member, {Variant(testing::kProduct)}); });
      // The number is composed here independently of DBUtilErrorNumber, so the two calculations
      // check each other.
      EXPECT_EQ(e.Number(), static_cast<int32_t>(0x80040000u | (1800u + static_cast<uint32_t>(c.code)))) << c.code;
      EXPECT_EQ(e.Number(), MDBUtil::DBUtilErrorNumber(c.code));
      EXPECT_EQ(e.Source(), "DBUtil.MDBUtil." + std::string(c.member));
      EXPECT_EQ(e.Description(), c.text);
      EXPECT_EQ(handler->code(e.Number()), c.code) << "callers tell the codes apart";
    }
    // Pins one number outright: 1800 + 6 = 1806, or 0x8004070E in full. The loop computes with the
    // enum itself and would not notice if its values shifted.
    EXPECT_EQ(MDBUtil::DBUtilErrorNumber(dbuNoDataError), static_cast<int32_t>(0x80040000u | 1806u));
  });
}

TEST(DBUtilErrors, TheSharedErrorObjectStartsEmptyAndIsOnePerThread) {
  // On a fresh thread the shared object cannot hold an error captured by an earlier test.
  InFreshThread([] {
    const auto& errorObject = GDBUtil.DBUtilErrorObject();
    EXPECT_EQ(errorObject->Number(), 0);
    EXPECT_EQ(GDBUtil.DBUtilErrorObject(), errorObject);
    EXPECT_FALSE(GDBUtil.CheckConnectionError());
    // Holding the inner thread's object keeps it alive after that thread ends. Otherwise its
    // address could be used again and comparing the two pointers would prove nothing.
    std::shared_ptr<CErrorObject> other;
    InFreshThread([&] { other = GDBUtil.DBUtilErrorObject(); });
    EXPECT_NE(other, errorObject);
  });
}

}  // namespace
}  // namespace storekit
