/*
 * Exercises sheets through the public objects: naming, adding, deleting, moving within and between
 * workbooks, and resolving addresses. The tests build small workbooks, act on a sheet, then check
 * the sheet order, the active sheet and the error numbers. The move tests also look at the
 * workbook left behind, which closes once it has no sheets.
 */
#include <gtest/gtest.h>

#include "spreadsheet/format_objects.hpp"
#include "spreadsheet/hyperlinks.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/test_support.hpp"

namespace spreadsheet {
namespace {

using testing::ErrorOf;
using testing::ErrorRaisedBy;

class Worksheets : public testing::ModelTest {};

TEST_F(Worksheets, NamesFollowTheRulesAndAreUniqueIgnoringCase) {
  const WorkbookPtr book = app_->Workbooks()->Add();
  const WorksheetPtr first = book->ActiveSheet();
  // Add takes Before and After like Move, so this puts the second sheet behind the first.
  const WorksheetPtr second = book->Worksheets()->Add(nullptr, first);
  EXPECT_EQ(second->Name(), "Sheet2");
  second->Name(std::string(31, 'x'));
  EXPECT_EQ(second->Name(), std::string(31, 'x'));
  // Covers a name one character too long, forbidden characters, the empty name and a clash with
  // "Sheet1" in another case. The message has to quote the refused name.
  for (const std::string& bad :
       {std::string(32, 'x'), std::string("a:b"), std::string("a/b"), std::string("a\\b"), std::string("a?b"),
        std::string("a*b"), std::string("[a]"), std::string(""), std::string("SHEET1")}) {
    const runtime::ComError error = ErrorRaisedBy([&] { second->Name(bad); });
    EXPECT_EQ(error.Number(), kErrApplication) << bad;
    EXPECT_NE(error.Description().find(bad), std::string::npos) << error.Description();
  }
  // Allowed because the sheet found under that name is the very one being renamed.
  first->Name("sheet1");  // its own name in another case
  EXPECT_EQ(book->Worksheets()->Item("SHEET1"), first);
  // Items look up by name or by 1-based position; a miss raises "subscript out of range" either
  // way, here for position 3 of two sheets.
  EXPECT_EQ(ErrorOf([&] { book->Worksheets()->Item("Sheet9"); }), runtime::errSubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { book->Worksheets()->Item(3); }), runtime::errSubscriptOutOfRange);
}

TEST_F(Worksheets, AddPlacesANewSheetAndMakesItActive) {
  const WorkbookPtr book = OpenText("data\n", "Tempfile.txt");
  const WorksheetPtr data = book->ActiveSheet();
  const WorksheetPtr added = book->Worksheets()->Add(book->Worksheets()->Item(1));
  // The text file's sheet does not use the "SheetN" pattern, so the first added sheet can take
  // "Sheet1".
  EXPECT_EQ(added->Name(), "Sheet1");
  EXPECT_EQ(added->Index(), 1);
  EXPECT_EQ(data->Index(), 2);
  EXPECT_EQ(book->ActiveSheet(), added);
  const WorksheetPtr last = book->Worksheets()->Add(nullptr, data);
  EXPECT_EQ(last->Name(), "Sheet2");
  EXPECT_EQ(book->Worksheets()->Items(), (std::vector<WorksheetPtr>{added, data, last}));
  // Giving both Before and After is refused, as in Move.
  EXPECT_EQ(ErrorOf([&] { book->Worksheets()->Add(added, last); }), kErrApplication);
}

TEST_F(Worksheets, DeleteRefusesTheLastSheetAndBreaksNamesIntoIt) {
  const WorkbookPtr book = app_->Workbooks()->Add();
  const WorksheetPtr kept = book->ActiveSheet();
  const WorksheetPtr gone = book->Worksheets()->Add(nullptr, kept);
  // One name belongs to the workbook and one to the sheet, and both point into the sheet about to
  // go. The first survives with a broken reference; the second goes with its sheet.
  book->Names()->Add("Total", gone->Range("B2"));
  gone->Names()->Add("Local", gone->Range("A1"));
  gone->Delete();
  EXPECT_EQ(book->Worksheets()->Count(), 1);
  // The added sheet was active at index 1; after its removal min(1, 0) = 0 picks the one that is
  // left.
  EXPECT_EQ(book->ActiveSheet(), kept);
  // The sheet part turns into #REF! while the cell part stays readable. Asking for the range
  // behind the name raises.
  EXPECT_EQ(book->Names()->Item("Total")->RefersTo(), "=#REF!$B$2");
  EXPECT_EQ(ErrorOf([&] { book->Names()->Item("Total")->RefersToRange(); }), kErrApplication);
  EXPECT_EQ(book->Names()->Count(), 1);
  // The pointer is still valid, but the sheet no longer answers.
  EXPECT_EQ(ErrorOf([&] { gone->Range("A1"); }), kErrDisconnected);
  // The last sheet is refused, and the count below shows that it is still there.
  EXPECT_EQ(ErrorOf([&] { kept->Delete(); }), kErrApplication);
  EXPECT_EQ(book->Worksheets()->Count(), 1);
}

TEST_F(Worksheets, MoveWithinAWorkbookReorders) {
  const WorkbookPtr book = app_->Workbooks()->Add();
  const WorksheetPtr one = book->ActiveSheet();
  const WorksheetPtr two = book->Worksheets()->Add(nullptr, one);
  const WorksheetPtr three = book->Worksheets()->Add(nullptr, two);
  // Taking one out leaves [two, three]; it goes in behind three.
  one->Move(nullptr, three);
  EXPECT_EQ(book->Worksheets()->Items(), (std::vector<WorksheetPtr>{two, three, one}));
  // Starts from [two, three, one]: three comes out and goes in before two.
  three->Move(two);
  EXPECT_EQ(book->Worksheets()->Items(), (std::vector<WorksheetPtr>{three, two, one}));
  EXPECT_EQ(book->ActiveSheet(), three);
}

TEST_F(Worksheets, MovingTheOnlySheetIntoAnotherWorkbookClosesTheSource) {
  // The report workbook made from a template and a data text.
  const WorkbookPtr data = OpenText("Cell\t12\n_PACE_CONTROL_INFORMATION_\n", "Tempfile.txt");
  const WorksheetPtr sheet = data->ActiveSheet();
  // The last argument makes the name hidden, and the move has to preserve that along with the
  // reference.
  sheet->Names()->Add("ControlStart", sheet->Range("A2"), false);
  sheet->Hyperlinks()->Add(sheet->Range("A1"), "", "'Tempfile'!$A$2", "Go");
  sheet->PageSetup()->PrintTitleRows("$1:$1");
  sheet->Range("B1")->Font()->Bold(true);
  const WorkbookPtr report = app_->Workbooks()->Add();
  const WorksheetPtr templateSheet = report->ActiveSheet();
  report->Styles()->Add("Highlight 1");
  // Each workbook gets a style the other lacks, so that the copying of missing styles can be seen
  // after the move.
  data->Styles()->Add("Data Style");

  // The sheet is the only one in its workbook, so this call also closes the source.
  sheet->Move(templateSheet);

  EXPECT_EQ(app_->Workbooks()->Count(), 1);
  // The variable still holds the closed workbook, which answers with the "disconnected" error.
  EXPECT_EQ(ErrorOf([&] { data->Sheets(); }), kErrDisconnected);
  EXPECT_EQ(report->Worksheets()->Items(), (std::vector<WorksheetPtr>{sheet, templateSheet}));
  EXPECT_EQ(app_->ActiveWorkbook(), report);
  EXPECT_EQ(app_->ActiveSheet(), sheet);
  EXPECT_EQ(sheet->Parent(), report);
  // The target has no sheet of that name, so the sheet keeps its own and the reference reads as
  // before.
  EXPECT_EQ(sheet->Names()->Item("ControlStart")->RefersTo(), "=Tempfile!$A$2");
  EXPECT_FALSE(sheet->Names()->Item("ControlStart")->Visible());
  EXPECT_EQ(sheet->Range("ControlStart")->Text(), "_PACE_CONTROL_INFORMATION_");
  EXPECT_EQ(sheet->Hyperlinks()->Count(), 1);
  EXPECT_EQ(sheet->PageSetup()->PrintTitleRows(), "$1:$1");
  EXPECT_TRUE(sheet->Range("B1")->Font()->Bold());
  // Item raises for a style that does not exist, so not throwing proves the copy arrived.
  EXPECT_NO_THROW(report->Styles()->Item("Data Style"));

  // MakeWorkbook's next step: the template's sheet goes.
  report->Worksheets()->Item(2)->Delete();
  EXPECT_EQ(report->Worksheets()->Count(), 1);
}

TEST_F(Worksheets, AMovedSheetWhoseNameIsTakenBecomesNameTwo) {
  const WorkbookPtr group = app_->Workbooks()->Add();
  const WorkbookPtr task = app_->Workbooks()->Add();
  const WorksheetPtr moving = task->Worksheets()->Add();
  // Gives the second sheet the very name that the first will receive in the other workbook.
  moving->Name("Sheet1 (2)");
  const WorksheetPtr clash = task->Worksheets()->Item("Sheet1");
  clash->Move(nullptr, group->Worksheets()->Item(1));
  // Only names in the target count: "Sheet1 (2)" is taken in the source but free in the group.
  EXPECT_EQ(clash->Name(), "Sheet1 (2)");
  moving->Move(nullptr, group->Worksheets()->Item(2));
  // The whole name is kept and gets a new suffix; the "(2)" already in it is not counted up.
  EXPECT_EQ(moving->Name(), "Sheet1 (2) (2)");
  EXPECT_EQ(group->Worksheets()->Count(), 3);
  EXPECT_EQ(app_->Workbooks()->Count(), 1);  // the task workbook had nothing left

  // The number still fits a name of 31 characters.
  const WorksheetPtr longName = app_->Workbooks()->Add()->ActiveSheet();
  longName->Name(std::string(31, 'L'));
  // Lower case against upper case: the clash must be found although the names differ in case.
  group->Worksheets()->Item(1)->Name(std::string(31, 'l'));
  longName->Move(group->Worksheets()->Item(1));
  // 27 characters and the 4 of " (2)" make exactly 31.
  EXPECT_EQ(longName->Name(), std::string(27, 'L') + " (2)");
}

TEST_F(Worksheets, AFailedMoveLeavesBothWorkbooksAsTheyWere) {
  const WorkbookPtr source = app_->Workbooks()->Add();
  const WorksheetPtr sheet = source->ActiveSheet();
  const WorkbookPtr target = app_->Workbooks()->Add();
  const WorksheetPtr anchor = target->ActiveSheet();
  const WorksheetPtr deleted = target->Worksheets()->Add();
  // The variable keeps the sheet object, so it can serve as an anchor that is no longer alive.
  deleted->Delete();
  // The anchor is checked before either list is touched, which the two list comparisons below
  // confirm.
  EXPECT_EQ(ErrorOf([&] { sheet->Move(deleted); }), kErrDisconnected);
  EXPECT_EQ(ErrorOf([&] { sheet->Move(anchor, anchor); }), kErrApplication);
  EXPECT_EQ(source->Worksheets()->Items(), std::vector<WorksheetPtr>{sheet});
  EXPECT_EQ(target->Worksheets()->Items(), std::vector<WorksheetPtr>{anchor});
  EXPECT_EQ(app_->Workbooks()->Count(), 2);
}

TEST_F(Worksheets, MoveWithoutAPlaceMakesANewWorkbook) {
  const WorkbookPtr book = app_->Workbooks()->Add();
  const WorksheetPtr kept = book->ActiveSheet();
  const WorksheetPtr moved = book->Worksheets()->Add();
  moved->Move();
  EXPECT_EQ(app_->Workbooks()->Count(), 2);
  EXPECT_EQ(app_->ActiveSheet(), moved);
  // The first workbook took number 1, so the one made by the move gets the next number.
  EXPECT_EQ(moved->Parent()->Name(), "Book2");
  EXPECT_EQ(book->Worksheets()->Items(), std::vector<WorksheetPtr>{kept});
}

TEST_F(Worksheets, RangeTakesAddressesNamesAndCorners) {
  const WorksheetPtr sheet = NewSheet();
  const WorkbookPtr book = sheet->Parent();
  book->Names()->Add("Start", sheet->Range("B3"));
  book->Names()->Add("End", sheet->Range("D7"));
  // The same name exists at both levels with different cells, so "start" below shows which one
  // wins, and that case is ignored.
  sheet->Names()->Add("Start", sheet->Range("A2"));  // the sheet's own comes first
  struct Case {
    RangePtr range;
    const char* address;
  } cases[] = {
      {sheet->Range("A5:A9"), "$A$5:$A$9"},
      {sheet->Range("$10:$13"), "$10:$13"},
      {sheet->Range("A1,C3:D4"), "$A$1,$C$3:$D$4"},
      {sheet->Range("Sheet1!B2"), "$B$2"},
      {sheet->Range("start"), "$A$2"},
      {sheet->Range("End"), "$D$7"},
      {sheet->Range("End:Start"), "$A$2:$D$7"},
      {sheet->Range("End:A1"), "$A$1:$D$7"},
      {sheet->Range("D4", "B2"), "$B$2:$D$4"},
      {sheet->Range(sheet->Cells(9, 5), sheet->Range("B3")), "$B$3:$E$9"},
      {sheet->Cells(2, 3), "$C$2"},
      {sheet->Rows("10:13"), "$10:$13"},
      {sheet->Rows(5), "$5:$5"},
      {sheet->Columns("A:G"), "$A:$G"},
      {sheet->Columns(3), "$C:$C"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.range->Address(), c.address);
  // Bad inputs of different kinds: empty, row 0, an unknown name, another sheet, a workbook part,
  // one unknown half and an empty half. All of them raise the same number.
  for (const char* bad : {"", "A0", "Nope", "Sheet2!A1", "[Book.xlsx]Sheet1!A1", "A1:Nope", "AB12:"}) {
    const runtime::ComError error = ErrorRaisedBy([&] { sheet->Range(bad); });
    EXPECT_EQ(error.Number(), kErrApplication) << bad;
  }
  // Positions are 1-based, so row 0 is outside, as are the first column and the first row past the
  // limits.
  EXPECT_EQ(ErrorOf([&] { sheet->Cells(0, 1); }), kErrApplication);
  EXPECT_EQ(ErrorOf([&] { sheet->Cells(1, kMaxColumns + 1); }), kErrApplication);
  EXPECT_EQ(ErrorOf([&] { sheet->Cells(kMaxRows + 1, 1); }), kErrApplication);
  // A missing corner raises "object not set", which sets it apart from a bad address.
  EXPECT_EQ(ErrorOf([&] { sheet->Range(RangePtr(), sheet->Range("A1")); }), runtime::errObjectNotSet);
}

}  // namespace
}  // namespace spreadsheet
