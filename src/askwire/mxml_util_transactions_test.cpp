// Transactions on the stand-in: the commands byte-exact, their effect, and
// the count kept on the transport.
#include "askwire/mxml_util_transactions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "askwire/cxml_query.hpp"
#include "askwire/mxml_util_answers.hpp"
#include "askwire/test_support.hpp"
#include "runtime/testing/errors.hpp"

namespace askwire {
namespace {

using runtime::testing::ErrorOf;
using testing::GXMLProc;
using testing::StandIn;

// Spells the expected text out independently of TransCommand, blanks included, so that a changed
// byte there is noticed.
std::string Command(std::string_view action) {
  return "<QUERY Type=\"DB\"> <TRANSACTION Action=\"" + std::string(action) + "\"/> </QUERY>";
}

// Sends a query of its own, so the journal must be read before this is called.
int32_t Rows(CXML_Query& q) {
  q.Query("SELECT COUNT(*) AS N FROM RG_TASKLIST_TMP");
  return runtime::CLng(q.Fields()->Item("N")->Value());
}

// One insert is run twice, first rolled back and then committed; the row counts 0 and 1 show the
// effect on the table.
TEST(Transactions, RollbackUndoesTheInsertAndCommitKeepsIt) {
  StandIn standIn;
  CXML_Query q;
  const std::string insert = "INSERT INTO RG_TASKLIST_TMP VALUES (1, 101)";
  MXML_Util::BeginTransaction();
  EXPECT_EQ(GXMLProc.TransCount(), 1);
  q.Execute(insert);
  MXML_Util::RollbackTransaction();
  EXPECT_EQ(GXMLProc.TransCount(), 0);
  const std::vector<std::string> sent = standIn.Requests();
  // Begin, insert and rollback make three requests; the insert in the middle is not compared.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], Command("begin"));
  EXPECT_EQ(sent[2], Command("rollback"));
  EXPECT_EQ(Rows(q), 0);

  standIn.ClearRequests();
  MXML_Util::BeginTransaction();
  q.Execute(insert);
  MXML_Util::CommitTransaction();
  EXPECT_EQ(standIn.Requests().back(), Command("commit"));
  EXPECT_EQ(GXMLProc.TransCount(), 0);
  EXPECT_EQ(Rows(q), 1);

  // A commit without a begin still counts down, from 0 to -1.
  MXML_Util::CommitTransaction();
  EXPECT_EQ(GXMLProc.TransCount(), -1) << "no lower bound";
}

TEST(Transactions, AFailedCommandOrACountBeyondSixteenBitsLeavesTheCount) {
  StandIn standIn;
  EXPECT_EQ(ErrorOf([] { MXML_Util::TransCommand("savepoint"); }), MXML_Util::XmlqNumber(xmlqResponseError));
  EXPECT_EQ(standIn.OnlyRequest(), Command("savepoint"));
  standIn.ClearRequests();
  // The quotes in the action end the attribute early, so this fails in the transport and not as a
  // server response error.
  EXPECT_EQ(ErrorOf([] { MXML_Util::TransCommand("savepoint \"x\""); }), markupworks::testing::TransportError(22))
      << "the server cannot read the request";
  EXPECT_EQ(standIn.OnlyRequest(), Command("savepoint \"x\"")) << "the action goes unescaped";
  EXPECT_EQ(GXMLProc.TransCount(), 0);

  // The count is set by hand to the upper limit: begin would need 32768 and raises, while rollback
  // can still step down to 32766.
  GXMLProc.TransCount(32767);
  EXPECT_EQ(ErrorOf([] { MXML_Util::BeginTransaction(); }), runtime::errOverflow);
  EXPECT_EQ(GXMLProc.TransCount(), 32767);
  MXML_Util::RollbackTransaction();
  EXPECT_EQ(GXMLProc.TransCount(), 32766);

  GXMLProc.TransCount(-32768);
  EXPECT_EQ(ErrorOf([] { MXML_Util::CommitTransaction(); }), runtime::errOverflow);
  EXPECT_EQ(GXMLProc.TransCount(), -32768);
}

}  // namespace
}  // namespace askwire
