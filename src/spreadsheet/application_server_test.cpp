/*
 * Calls a windowless ApplicationServer directly with what a request carries: client id, object,
 * member and JSON arguments. A call that yields an object answers with a handle under "$ref", and
 * later calls pass that handle as their object, so the tests walk from Application through
 * Workbooks to a book, a sheet and a cell. Refused calls surface as error numbers, which ErrorOf
 * hands back for comparison.
 */
#include "spreadsheet/application_server.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "spreadsheet/macros.hpp"
#include "spreadsheet/test_support.hpp"

namespace spreadsheet {
namespace {

using runtime::Variant;
using runtime::ipc::Json;
using testing::ErrorOf;

class ApplicationServerTest : public testing::ModelTest {
protected:
  ApplicationServerTest() {
    ApplicationServerOptions options;
    options.window = false;
    server_ = std::make_unique<ApplicationServer>(app_, options);
  }

  // A braced value such as Json{1} is the list [1], one argument; the default is an empty list.
  Json Call(runtime::ipc::ClientId client, const std::string& object, const std::string& member,
            Json args = Json::array()) {
    return server_->Handle(client, object, member, args);
  }

  std::unique_ptr<ApplicationServer> server_;
};

TEST_F(ApplicationServerTest, HandlesArePrivateToTheirClientAndGoWithReleaseOrTheClient) {
  const Json books = Call(1, "Application", "workbooks");
  ASSERT_TRUE(books.contains("$ref"));
  const std::string handle = books["$ref"];
  EXPECT_EQ(handle.rfind("Workbooks#", 0), 0u);
  const Json book = Call(1, handle, "Add");
  // Member names match whatever their case: COUNT here, workbooks above.
  EXPECT_EQ(Call(1, handle, "COUNT"), 1);
  EXPECT_NE(Call(1, "Application", "Workbooks")["$ref"], books["$ref"]) << "every hand-out is a handle of its own";

  EXPECT_EQ(ErrorOf([&] { Call(2, handle, "Count"); }), runtime::errObjectRequired) << "another client's handle";
  EXPECT_EQ(ErrorOf([&] { Call(1, "Workbook#99", "Name"); }), runtime::errObjectRequired);
  // Three are left: the first Workbooks handle, the added book and the second Workbooks handed out
  // for the comparison. The refused calls added none.
  EXPECT_EQ(server_->HandleCount(), 3u);
  Call(1, handle, "Release");
  EXPECT_EQ(ErrorOf([&] { Call(1, handle, "Count"); }), runtime::errObjectRequired);
  // Client 1 still holds two handles after its release; both go at once.
  server_->ClientGone(1);
  EXPECT_EQ(server_->HandleCount(), 0u);
  EXPECT_EQ(app_->Workbooks()->Count(), 1) << "the objects themselves stay";
  (void)book;
}

TEST_F(ApplicationServerTest, ObjectsThatWentAreDisconnectedAndBadCallsAreNumberedErrors) {
  // No book is open yet, so index 1 finds nothing.
  EXPECT_EQ(ErrorOf([&] { Call(1, "Application", "Workbooks", Json{1}); }), runtime::errSubscriptOutOfRange);
  const std::string added = Call(1, Call(1, "Application", "Workbooks")["$ref"], "Add")["$ref"];
  const std::string sheet = Call(1, added, "Sheets", Json{1})["$ref"];
  Call(1, added, "Close", Json{false});
  // The handles are still known, so the error differs from the errObjectRequired of an unknown
  // handle. Closing the book disconnects its sheet too.
  EXPECT_EQ(ErrorOf([&] { Call(1, added, "Name"); }), runtime::errObjectDisconnected);
  EXPECT_EQ(ErrorOf([&] { Call(1, sheet, "Name"); }), runtime::errObjectDisconnected);

  EXPECT_EQ(ErrorOf([&] { Call(1, "Application", "Frobnicate"); }), runtime::errMemberNotSupported);
  EXPECT_EQ(ErrorOf([&] { Call(1, "Application", "Visible", Json{1, 2}); }), runtime::errWrongArgumentCount);
  EXPECT_EQ(ErrorOf([&] { Call(1, "Application", "Visible", Json{"maybe"}); }), runtime::errTypeMismatch);
  // Arguments must be a list; an object in their place counts as a wrong argument count.
  EXPECT_EQ(ErrorOf([&] { Call(1, "Application", "Visible", Json::object()); }), runtime::errWrongArgumentCount);
  EXPECT_EQ(ErrorOf([&] { Call(1, "Application", "Run"); }), runtime::errWrongArgumentCount);
  EXPECT_EQ(ErrorOf([&] { Call(1, "Application", "Run", Json{"NoBang"}); }), 1004);
}

TEST_F(ApplicationServerTest, ACallWhileAMacroRunsIsRejectedButAReleaseIsNot) {
  const std::string books = Call(1, "Application", "Workbooks")["$ref"];
  const std::string book = Call(1, books, "Add")["$ref"];
  app_->Workbooks()->Item(1)->CustomProperty("MacroModules", "Nested");
  std::vector<int32_t> inside;
  // This runs while client 1's Run call is still being handled, so both calls in it are nested.
  // The first comes from client 2, which shows that the refusal covers other clients as well.
  RegisterMacro("Nested", "CallBack", [&](const ApplicationPtr&, const WorkbookPtr&, std::vector<Variant>&) {
    inside.push_back(ErrorOf([&] { Call(2, "Application", "Visible"); }));
    Call(1, books, "Release");
    return Variant();
  });
  const std::string name = app_->Workbooks()->Item(1)->Name() + "!Nested.CallBack";
  Call(1, "Application", "Run", Json{name});
  // The callback refers to this test's locals and is registered outside the fixture, so it must go
  // before they do.
  RegisterMacro("Nested", "CallBack", nullptr);
  // Exactly one entry also shows that the macro ran, and only once.
  EXPECT_EQ(inside, std::vector<int32_t>{runtime::errCallRejected});
  EXPECT_EQ(ErrorOf([&] { Call(1, books, "Count"); }), runtime::errObjectRequired) << "released during the macro";
  EXPECT_EQ(Call(2, "Application", "Visible"), false);
  (void)book;
}

TEST_F(ApplicationServerTest, DataTravelsAsTextAndSpoolTextsOpenAsText) {
  const std::string books = Call(1, "Application", "Workbooks")["$ref"];
  const std::string book = Call(1, books, "Add")["$ref"];
  const std::string sheet = Call(1, book, "Sheets", Json{1})["$ref"];
  const std::string cell = Call(1, sheet, "Range", Json{"A1"})["$ref"];
  // DataValue keeps a leading = as plain text. Value, used further down, takes it as a formula,
  // which has no result here and so reads as null.
  Call(1, cell, "DataValue", Json{"=HYPERLINK(\"x\")"});
  EXPECT_EQ(Call(1, cell, "Value"), "=HYPERLINK(\"x\")");
  Call(1, cell, "Value", Json{"=A2"});
  EXPECT_EQ(Call(1, cell, "Value"), nullptr) << "a formula shows nothing";

  runtime::testing::WriteFile(Folder() / "spool.tmp", "a\tb\r\n");
  const std::string text = Call(1, books, "OpenText", Json{(Folder() / "spool.tmp").string()})["$ref"];
  EXPECT_EQ(Call(1, text, "Name"), "spool.tmp");
}

}  // namespace
}  // namespace spreadsheet
