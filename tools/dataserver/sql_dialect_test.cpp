/*
 * Pins the text-level behaviour of the SQL translation: rewriting, splitting, block parsing and
 * refusal are called on literal strings and compared with fixed results, with no database opened.
 * The larger sets of cases sit in tables run by a loop that streams the input into the failure
 * message, so a failing row names itself. EXPECT lets the remaining rows run on, while ASSERT
 * guards the places where the next line would use an empty result. The tests share no state, so
 * they can run in any order.
 */
#include "dataserver/sql_dialect.hpp"

#include <gtest/gtest.h>

namespace dataserver::sql {
namespace {

struct RewriteCase {
  const char* in;
  const char* out;
};

// A sequence name comes out in upper case, but a package function keeps the client's spelling and
// only swaps the dot for two underscores. A name after a dot is a column, so a.sysdate stays as it
// is, while b.LIMIT still needs its quotes.
TEST(SqlDialect, RewritesTheVendorsWordsButNeverInsideLiteralsOrComments) {
  const RewriteCase cases[] = {
      {"SELECT SQ_ClientMachine.NEXTVAL FROM DUAL", "SELECT nextval('SQ_CLIENTMACHINE') FROM DUAL"},
      {"INSERT INTO PM_ClientMachine (Id, Domain, MachineName) VALUES (SQ_ClientMachine.NEXTVAL,'W','PC17')",
       "INSERT INTO PM_ClientMachine (Id, Domain, MachineName) VALUES (nextval('SQ_CLIENTMACHINE'),'W','PC17')"},
      {"SELECT seq . currval FROM DUAL", "SELECT currval('SEQ') FROM DUAL"},
      {"SELECT TRUNC(SYSDATE,'MI') FROM DUAL", "SELECT TRUNC(sysdate(),'MI') FROM DUAL"},
      {"SELECT EA_Client.Entity_Has_Equiv(5) FROM DUAL", "SELECT EA_Client__Entity_Has_Equiv(5) FROM DUAL"},
      {"SELECT LIMIT FROM TASK_FILENAME B WHERE B.TASKID= 7", "SELECT \"LIMIT\" FROM TASK_FILENAME B WHERE B.TASKID= 7"},
      {"SELECT b.LIMIT FROM TASK_FILENAME b", "SELECT b.\"LIMIT\" FROM TASK_FILENAME b"},
      {"WHERE status_code = sched_general.SC_Canceled AND job_id =4", "WHERE status_code = 7 AND job_id =4"},
      // Literals, quoted names, comments and bind names stay as written.
      {"SELECT 'SYSDATE s.NEXTVAL LIMIT' FROM DUAL", "SELECT 'SYSDATE s.NEXTVAL LIMIT' FROM DUAL"},
      {"SELECT 'it''s SYSDATE' FROM DUAL", "SELECT 'it''s SYSDATE' FROM DUAL"},
      {"SELECT \"SYSDATE\" FROM t -- SYSDATE\n", "SELECT \"SYSDATE\" FROM t -- SYSDATE\n"},
      {"SELECT /* s.NEXTVAL */ 1 FROM DUAL", "SELECT /* s.NEXTVAL */ 1 FROM DUAL"},
      {"SELECT :SYSDATE, :LIMIT FROM DUAL", "SELECT :SYSDATE, :LIMIT FROM DUAL"},
      // Column references and an unterminated literal are left alone.
      {"SELECT tl.ID, a.sysdate FROM RG_TASKLIST tl", "SELECT tl.ID, a.sysdate FROM RG_TASKLIST tl"},
      {"SELECT 'open SYSDATE", "SELECT 'open SYSDATE"},
  };
  // The whole text is compared, so untouched blanks count too: "TASKID= 7" must keep its uneven
  // spacing.
  for (const RewriteCase& c : cases) EXPECT_EQ(Rewrite(c.in).sql, c.out) << c.in;
}

TEST(SqlDialect, RewriteTellsWhatItReplacedAndWhetherTheStatementWrites) {
  const Rewritten plain = Rewrite("SELECT SYSDATE FROM DUAL");
  EXPECT_FALSE(plain.usesSequences);
  ASSERT_EQ(plain.replaced.size(), 1u);
  // The replacement comes first and the client's own text second.
  EXPECT_EQ(plain.replaced[0], std::make_pair(std::string("sysdate()"), std::string("SYSDATE")));
  EXPECT_TRUE(Rewrite("SELECT s.NEXTVAL FROM DUAL").usesSequences);
  // CURRVAL is replaced as well, but it only reads the sequence, so the flag stays false.
  EXPECT_FALSE(Rewrite("SELECT s.CURRVAL FROM DUAL").usesSequences);
}

TEST(SqlDialect, SplitsStatementsOutsideLiterals) {
  EXPECT_EQ(SplitStatements("SELECT 1 FROM DUAL;"), std::vector<std::string>{"SELECT 1 FROM DUAL"});
  // The quoted semicolon belongs to the literal, so there are two statements here and not three.
  EXPECT_EQ(SplitStatements("SELECT ';' FROM DUAL ; DELETE FROM t"),
            (std::vector<std::string>{"SELECT ';' FROM DUAL", "DELETE FROM t"}));
  EXPECT_TRUE(SplitStatements(" ; \n").empty());
  // Of the five commas, the one in the literal and the one inside f( ) do not split, which leaves
  // three separators and four expressions.
  EXPECT_EQ(SplitList(" 5,'a,b', f(1, 2) , NULL"), (std::vector<std::string>{"5", "'a,b'", "f(1, 2)", "NULL"}));
  EXPECT_TRUE(SplitList("  ").empty());
  // A leading comment is skipped before the first word is taken; a literal in front gives no
  // keyword.
  EXPECT_EQ(FirstKeyword("  -- note\n select 1"), "SELECT");
  EXPECT_EQ(FirstKeyword("'x'"), "");
}

TEST(SqlDialect, ParsesTheBlocksClientsSend) {
  std::string problem;
  auto call = ParseBlock("BEGIN status.update_status( 5,'Done' ); END;", problem);
  ASSERT_TRUE(call) << problem;
  EXPECT_EQ(call->name, "status.update_status");
  EXPECT_EQ(call->arguments, (std::vector<std::string>{"5", "'Done'"}));

  call = ParseBlock("BEGIN VQ_Query.CopyNFQuery( 3, 4) ; END;", problem);
  ASSERT_TRUE(call) << problem;
  EXPECT_EQ(call->arguments, (std::vector<std::string>{"3", "4"}));

  // Keywords in lower case, blanks before and inside the parentheses and a missing last semicolon
  // are all accepted, and no arguments gives an empty list.
  call = ParseBlock("begin check_smtp_val ( ) ; end", problem);
  ASSERT_TRUE(call) << problem;
  EXPECT_EQ(call->name, "check_smtp_val");
  EXPECT_TRUE(call->arguments.empty());

  // Neither the commas of the nested call nor the quoted parenthesis may end an argument or the
  // list.
  call = ParseBlock("BEGIN p( NULL, TO_DATE('2024-01-31', 'YYYY-MM-DD'), ')' ); END;", problem);
  ASSERT_TRUE(call) << problem;
  EXPECT_EQ(call->arguments, (std::vector<std::string>{"NULL", "TO_DATE('2024-01-31', 'YYYY-MM-DD')", "')'"}));

  // In order: no closing parenthesis, an empty last argument, no semicolon before END, text after
  // the block, no name, and two calls in one block.
  for (const char* bad : {"BEGIN p(1; END;", "BEGIN p(1,); END;", "BEGIN p(1) END;", "BEGIN p(1); END; x",
                          "BEGIN (1); END;", "BEGIN p(1); q(2); END;"}) {
    EXPECT_FALSE(ParseBlock(bad, problem)) << bad;
    EXPECT_FALSE(problem.empty()) << bad;
  }
}

// Only a condition that is itself the value is refused: one in a CASE or in a subquery's WHERE
// passes. ORDER BY is refused in a select-list or IN subquery, but passes in an inline view and at
// the top level, even after a parenthesised CASE.
TEST(SqlDialect, RefusesWhatTheRealServerRefusesThoughSqliteRunsIt) {
  const struct {
    const char* sql;
    bool refused;
  } cases[] = {
      {"select not (coalesce((a = 1 or b > 0), 0)) from t", true},
      {"select nvl(a is null, 0) from t", true},
      {"select coalesce(x, 0) from t where a = 1", false},
      {"select coalesce((select max(x) from t where a = 1), 0) from DUAL", false},
      {"select coalesce(case when a = 1 then 1 end, 0) from t", false},
      {"select coalesce(max(z), 0) + 1 from t", false},
      {"select (select task_id from v where j = 1 order by task_id desc) as busy from DUAL", true},
      {"select x from t where y in (select y from u order by y)", true},
      {"select * from (select x from t order by x) where rownum = 1", false},
      {"select max(task_id) from v where (case when a = 1 then 0 else 1 end) = 1 order by 1", false},
      {"select 'coalesce(a = 1, 0)' from t", false},
  };
  // Only the presence of a message is compared, so its wording can change freely.
  for (const auto& c : cases) EXPECT_EQ(!OracleRefusal(c.sql).empty(), c.refused) << c.sql;
}

}  // namespace
}  // namespace dataserver::sql
