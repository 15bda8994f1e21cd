// Long texts against the stand-in. Most fixtures declare StringData
// VARCHAR2(10), so a chunk is ten characters; each test runs on a thread of
// its own because the chunk size is kept per thread.
#include "storekit/cdbstring.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/variant.hpp"
#include "storekit/gdbstring.hpp"
#include "storekit/gdbutil.hpp"
#include "storekit/test_support.hpp"
#include "toolbase/cnamed_values.hpp"
#include "toolbase/cstring.hpp"
#include "toolbase/gutility.hpp"

namespace storekit {

namespace {

using runtime::testing::ErrorRaisedBy;
using runtime::testing::InFreshThread;
using testing::FixtureScript;
using testing::ScriptedBoxes;
using testing::SqlTexts;
using testing::StandIn;

constexpr std::string_view kTenCharacters =
    "DROP TABLE PM_STRINGTABLE;\n"
    "CREATE TABLE PM_STRINGTABLE (ID NUMBER(10) NOT NULL, ORDINAL NUMBER(10) NOT NULL,\n"
    "  STRINGDATA VARCHAR2(10), PRIMARY KEY (ID, ORDINAL));\n";

// The stored rows of a text as "ordinal:data" ("NULL" for NULL).
std::vector<std::string> StoredRows(int32_t id) {
  // Reads the table directly instead of through Load, so ordinals and NULLs are visible. A query
  // that fails yields one odd entry, which makes the caller's comparison fail with a readable
  // message.
  std::vector<std::string> rows;
  const auto query = GDBUtil.ExecuteQuery("SELECT Ordinal, StringData FROM PM_StringTable WHERE Id = " +
                                          std::to_string(id) + " ORDER BY Ordinal");
  if (!query) return {"query failed"};
  for (; !query->EOF_(); query->MoveNext()) {
    const runtime::Variant data = query->Fields()->Item(1)->Value();
    rows.push_back(runtime::CStr(query->Fields()->Item(0)->Value()) + ":" +
                   (data.IsNull() ? std::string("NULL") : runtime::CStr(data)));
  }
  query->CloseRecset();
  return rows;
}

size_t CountContaining(const std::vector<std::string>& texts, std::string_view part) {
  size_t count = 0;
  // Counts the texts that contain the part, not its occurrences: a text holding it twice adds 1.
  for (const std::string& text : texts) count += text.find(part) != std::string::npos ? 1 : 0;
  return count;
}

// n characters, no two neighbouring chunks alike.
std::string TextOf(size_t n) {
  std::string text;
  // The i / 10 term shifts each chunk of ten by one extra letter: the chunks start with a, l, w, h
  // and so on, so a swapped or repeated chunk shows when the text is compared.
  for (size_t i = 0; i < n; ++i) text += static_cast<char>('a' + (i / 10 + i) % 26);
  return text;
}

// Walks the row count across both limits: 30 characters fill 3 rows exactly and 31 need a fourth,
// while 100 characters make 10 INSERTs and 101 make 11 rows in one bulk request. An empty text
// still takes one row.
TEST(CDBString, ChunksGoAsInsertsUpToTenAndAsOneBulkRequestBeyond) {
  InFreshThread([] {
    const FixtureScript fixture(kTenCharacters);
    StandIn standIn(fixture.Options());
    ScriptedBoxes boxes;
    struct Case {
      size_t length;
      size_t rows;
      size_t inserts;
      size_t bulks;
    };
    // Summed over all five saves, since only the first on this thread should have to ask.
    size_t lengthQuestions = 0;
    for (const Case& c : {Case{0, 1, 1, 0}, Case{30, 3, 3, 0}, Case{31, 4, 4, 0}, Case{100, 10, 10, 0},
                          Case{101, 11, 0, 1}}) {
      CDBString text;
      text.Text(TextOf(c.length));
      standIn.ClearRequests();
      text.Save();
      // Copied before StoredRows and Load send queries of their own, so the counts below cover
      // Save alone.
      const std::vector<std::string> requests = standIn.Requests();
      lengthQuestions += CountContaining(requests, "FS_GetColumnLength");
      EXPECT_EQ(CountContaining(SqlTexts(requests), "INSERT INTO PM_StringTable (Id, Ordinal, StringData) VALUES ("),
                c.inserts)
          << c.length;
      EXPECT_EQ(CountContaining(requests, "<BULKINSERT>"), c.bulks) << c.length;
      EXPECT_EQ(CountContaining(requests, "Action=\"begin\""), 1u);
      EXPECT_EQ(CountContaining(requests, "Action=\"commit\""), 1u);
      const std::vector<std::string> rows = StoredRows(text.Id());
      ASSERT_EQ(rows.size(), c.rows) << c.length;
      if (c.length == 0) {
        EXPECT_EQ(rows[0], "1:NULL");
      } else {
        // The last row holds what is left: for 31 characters it is row 4, with the single
        // character at offset 30.
        EXPECT_EQ(rows.back(), std::to_string(c.rows) + ":" + TextOf(c.length).substr((c.rows - 1) * 10));
      }
      CDBString loaded;
      // Old content shows that Load replaces the text and does not append to it.
      loaded.Text("old");
      loaded.Load(text.Id());
      EXPECT_EQ(loaded.Text(), TextOf(c.length)) << c.length;
    }
    EXPECT_EQ(lengthQuestions, 1u) << "the column length is asked once per thread";
  });
}

TEST(CDBString, QuotesBarsAndCdataEndsRoundTripOnBothRoads) {
  InFreshThread([] {
    const FixtureScript fixture(kTenCharacters);
    StandIn standIn(fixture.Options());
    ScriptedBoxes boxes;
    const std::string awkward = "it's a | ]]> 'x'";
    // The first value has 16 characters, 2 rows, and goes as INSERTs. The second has 16 + 100 + 16
    // = 132, which makes 14 rows and takes the bulk request, where bars also separate the fields.
    for (const std::string& value : {awkward, awkward + std::string(100, '|') + awkward}) {
      CDBString text;
      text.Text(value);
      text.Save();
      text.ClearText();
      text.Load();
      EXPECT_EQ(text.Text(), value);
    }
    CDBString missing;
    missing.Text("kept until loaded");
    // An Id without rows is no failure: the text becomes empty, the Id is kept and no box appears.
    missing.Load(424242);
    EXPECT_EQ(missing.Text(), "");
    EXPECT_EQ(missing.Id(), 424242);
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

TEST(CDBString, LinesKeepEmptyLinesAndRefuseLinesTooLong) {
  InFreshThread([] {
    // Text 900 has no row 2, a gap that Save itself does not leave.
    const FixtureScript fixture(std::string(kTenCharacters) +
                                "INSERT INTO PM_STRINGTABLE VALUES (900, 1, 'a'), (900, 3, 'b');\n");
    StandIn standIn(fixture.Options());
    ScriptedBoxes boxes;
    CDBString text;
    text.UseRowAsLine(true);
    text.Text("a\r\n\r\nb");
    text.Save();
    // The empty middle line is kept as a NULL row with its own ordinal; dropping it would lose the
    // line on loading.
    EXPECT_EQ(StoredRows(text.Id()), (std::vector<std::string>{"1:a", "2:NULL", "3:b"}));
    text.Load();
    EXPECT_EQ(text.Text(), "a\r\n\r\nb\r\n");
    // One line fewer than before: row 3 of the earlier text must be gone, since Save deletes all
    // rows before it writes.
    text.Text("a\r\nbc");
    text.Save();
    EXPECT_EQ(StoredRows(text.Id()), (std::vector<std::string>{"1:a", "2:bc"}));
    text.Text("");
    text.Save();
    EXPECT_EQ(StoredRows(text.Id()), (std::vector<std::string>{"1:NULL"}));
    text.Load();
    // An empty text is one empty line in this mode, so it comes back as a lone delimiter and not
    // as \"\".
    EXPECT_EQ(text.Text(), "\r\n");

    text.Text("short\r\nthis line is too long\r\n");
    standIn.ClearRequests();
    const runtime::ComError refused = ErrorRaisedBy([&] { text.Save(); });
    EXPECT_EQ(refused.Number(), runtime::errInvalidProcedureCall);
    EXPECT_EQ(refused.Description(), "Line 2 is longer than 10 characters");
    // Not even the column length is asked here, because the earlier saves on this thread have
    // already fetched it.
    EXPECT_TRUE(standIn.Requests().empty());
    EXPECT_EQ(StoredRows(text.Id()), (std::vector<std::string>{"1:NULL"}));

    CDBString older;
    older.UseRowAsLine(true);
    older.RowDelimiter(";");
    // Load relies only on the order of the ordinals, not on their being consecutive, so rows 1 and
    // 3 give two lines.
    older.Load(900);
    EXPECT_EQ(older.Text(), "a;b;") << "rows with gaps in their ordinals load";
    older.UseRowAsLine(false);
    // The Id 900 is still set from the load before. Without line mode the same rows are joined
    // with nothing between them.
    older.Load();
    EXPECT_EQ(older.Text(), "ab");
  });
}

TEST(CDBString, AFailingWriteLeavesTheStoredTextAsItWas) {
  InFreshThread([] {
    // The trigger refuses ordinal 3, so a text of up to 20 characters can be stored and a longer
    // one fails midway, after the old rows have been deleted.
    const FixtureScript fixture(std::string(kTenCharacters) +
                                "CREATE TRIGGER REFUSE_THIRD BEFORE INSERT ON PM_STRINGTABLE WHEN NEW.ORDINAL = 3\n"
                                "BEGIN SELECT RAISE(ABORT, 'third row refused'); END;\n");
    StandIn standIn(fixture.Options());
    ScriptedBoxes boxes;
    CDBString text;
    text.Text(TextOf(15));
    text.Save();
    const std::vector<std::string> before = StoredRows(text.Id());
    ASSERT_EQ(before.size(), 2u);
    // 25 characters make 3 rows and 150 make 15, so both ways of writing run into the refused row.
    for (const size_t length : {25u, 150u}) {  // the INSERT road, then the bulk road
      text.Text(TextOf(length));
      standIn.ClearRequests();
      const runtime::ComError error = ErrorRaisedBy([&] { text.Save(); });
      EXPECT_NE(error.Number(), 0);
      EXPECT_NE(error.Description().find("third row refused"), std::string::npos) << error.Description();
      EXPECT_EQ(CountContaining(standIn.Requests(), "Action=\"rollback\""), 1u);
      // The DELETE ran in the same transaction as the inserts, so the rollback must bring back the
      // two old rows as well.
      EXPECT_EQ(StoredRows(text.Id()), before) << length;
    }
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

TEST(CDBString, AnUnknownColumnLengthIsRefusedBeforeAnythingIsDeleted) {
  InFreshThread([] {
    // A TEXT column without a declared length, so there is no chunk size to plan with.
    const FixtureScript fixture(
        "DROP TABLE PM_STRINGTABLE;\n"
        "CREATE TABLE PM_STRINGTABLE (ID NUMBER(10) NOT NULL, ORDINAL NUMBER(10) NOT NULL, STRINGDATA TEXT,\n"
        "  PRIMARY KEY (ID, ORDINAL));\n"
        "INSERT INTO PM_STRINGTABLE VALUES (7, 1, 'kept');\n");
    StandIn standIn(fixture.Options());
    ScriptedBoxes boxes;
    CDBString text;
    text.Text("new text");
    // The second round shows that an unknown length is not remembered: it is asked again and
    // refused again.
    for (int round = 0; round < 2; ++round) {
      const runtime::ComError error = ErrorRaisedBy([&] { text.Save(7); });
      EXPECT_EQ(error.Number(), runtime::errInvalidProcedureCall);
      EXPECT_EQ(error.Description(), "The length of PM_StringTable.StringData is unknown");
      EXPECT_EQ(error.Source(), "DBUtil.CDBString.Save");
    }
    EXPECT_EQ(ErrorRaisedBy([&] { text.Create(); }).Number(), runtime::errInvalidProcedureCall);
    // Update has an Id to work on because the refused Save(7) had already stored it; with Id 0 it
    // would return without raising.
    EXPECT_EQ(ErrorRaisedBy([&] { text.Update(); }).Number(), runtime::errInvalidProcedureCall);
    const std::vector<std::string> sent = SqlTexts(standIn.Requests());
    // Two saves, one Create and one Update make 4 questions. Create refuses before it asks the
    // sequence for an Id.
    EXPECT_EQ(sent.size(), 4u) << "the length was asked again each time, nothing else";
    EXPECT_EQ(CountContaining(sent, "FS_GetColumnLength"), sent.size());
    EXPECT_EQ(StoredRows(7), (std::vector<std::string>{"1:kept"}));
  });
}

TEST(CDBString, StoredSqlRunsWithItsArguments) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    const int32_t id = GDBString.CreateDBString("SELECT FILENAME FROM TASK_FILENAME WHERE JOBID = :JOB ORDER BY ID");
    auto arguments = std::make_shared<toolbase::CNamedValues>();
    arguments->Add(toolbase::GUtility.NamedValue("JOB", runtime::Variant(2)));
    CDBString query;
    // Storing the SQL sent requests too; they are dropped so that OnlyRequest sees just the query.
    standIn.ClearRequests();
    const std::string answer = query.ExecuteXMLQuery(id, arguments);
    EXPECT_EQ(standIn.OnlyRequest(),
              std::string("<QUERY Type='DB' RerunQuery='yes'  ForwardSetValues='yes'>") +
                  "<SET_VALUE Name=\"JOB\" Value=\"2\"/>" + "<SQL Query='SELECT StringData FROM PM_StringTable WHERE Id = " +
                  std::to_string(id) + " ORDER BY Ordinal'/></QUERY>");
    // With JOB set to 2 the answer must name a file of job 2 and none of job 1, which shows that
    // the argument reached the stored SQL.
    EXPECT_NE(answer.find("job2/r201.lis"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("job1/"), std::string::npos) << answer;

    CDBString none;
    standIn.ClearRequests();
    // A new object has Id 0 and the argument 0 does not change that, so the call ends before a
    // request is built.
    EXPECT_EQ(none.ExecuteXMLQuery(0, arguments), "");
    EXPECT_TRUE(standIn.Requests().empty());
  });
}

TEST(CDBString, ShortcutsAndObjectRules) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    // Stored as two lines, so loading adds a delimiter after the second one as well.
    const int32_t id = GDBString.CreateDBString("first;second", true, ";");
    EXPECT_EQ(GDBString.LoadDBString(id, true, ";")->Value(), "first;second;");
    GDBString.UpdateDBString(id, "replaced");
    EXPECT_EQ(GDBString.LoadDBString(id)->Value(), "replaced");

    auto shared = std::make_shared<toolbase::CString>();
    shared->Value("shared");
    standIn.ClearRequests();
    const auto text = GDBString.DBString(shared, id, true, "|");
    // The object is shared, not copied, which is why a later change through shared appears in
    // Text().
    EXPECT_EQ(text->TextString(), shared);
    EXPECT_EQ(text->Id(), id);
    EXPECT_TRUE(text->UseRowAsLine());
    EXPECT_EQ(text->RowDelimiter(), "|");
    text->TextString(nullptr);
    EXPECT_EQ(text->TextString(), shared) << "Nothing keeps the current text object";
    shared->Value("changed");
    EXPECT_EQ(text->Text(), "changed");
    text->Delete();
    EXPECT_EQ(text->Id(), id);
    EXPECT_EQ(text->Text(), "changed");
    // Building the object and changing its text sent no SQL; the DELETE is the only statement
    // since the list was cleared.
    EXPECT_EQ(SqlTexts(standIn.Requests()),
              std::vector<std::string>{"DELETE FROM PM_StringTable WHERE Id = " + std::to_string(id)});
    EXPECT_EQ(GDBString.LoadDBString(id)->Value(), "");

    CDBString fresh;
    fresh.Text("untouched");
    standIn.ClearRequests();
    fresh.Update();
    fresh.Delete();
    // With no Id, Load returns before it clears the text, unlike a load of an Id that has no rows.
    fresh.Load(0);
    EXPECT_FALSE(fresh.IsValid());
    EXPECT_EQ(fresh.Text(), "untouched");
    EXPECT_TRUE(standIn.Requests().empty());
  });
}

}  // namespace
}  // namespace storekit
