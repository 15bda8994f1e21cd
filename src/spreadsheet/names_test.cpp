/*
 * Exercises defined names, styles and hyperlinks through the public workbook objects only. Each
 * test builds its own books or sheets, adds entries, then reads them back by name, by position or
 * through a Range look-up. Failures are checked as error numbers from ErrorOf and ErrorRaisedBy,
 * which run a lambda and hand back what it raised. Several tests go on with the same collection
 * after a failure, so they also show that a refused call leaves the earlier entries as they were.
 */
#include "spreadsheet/names.hpp"

#include <gtest/gtest.h>

#include "spreadsheet/format_objects.hpp"
#include "spreadsheet/hyperlinks.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/test_support.hpp"

namespace spreadsheet {
namespace {

using runtime::Variant;
using testing::ErrorOf;
using testing::ErrorRaisedBy;

// Inside this unnamed namespace the fixture's name hides the collection class of the same name, so
// the tests reach the collection through book->Names() and NamesPtr.
class Names : public testing::ModelTest {};

TEST_F(Names, TwoScopesAndTheSheetsOwnFirst) {
  const WorkbookPtr book = app_->Workbooks()->Add();
  const WorksheetPtr s1 = book->ActiveSheet();
  const WorksheetPtr s2 = book->Worksheets()->Add(nullptr, s1);
  s1->Names()->Add("ControlStart", s1->Range("A11"), false);
  s2->Names()->Add("ControlStart", s2->Range("A21"), false);
  // Added last and on the workbook, yet the look-ups on both sheets below still find the sheet's
  // own name first.
  book->Names()->Add("ControlStart", s1->Range("A1"));
  EXPECT_EQ(s1->Range("ControlStart")->Address(), "$A$11");
  EXPECT_EQ(s2->Range("controlstart")->Address(), "$A$21");
  EXPECT_EQ(s1->Names()->Count(), 1);
  // The workbook counts its own name and one from each sheet. Position 3 is Sheet2's, because the
  // workbook's name comes first and Sheet1's second.
  EXPECT_EQ(book->Names()->Count(), 3);
  EXPECT_EQ(book->Names()->Item("ControlStart")->RefersTo(), "=Sheet1!$A$1");
  EXPECT_EQ(book->Names()->Item("Sheet2!ControlStart")->RefersTo(), "=Sheet2!$A$21");
  EXPECT_EQ(book->Names()->Item(3)->NameLocal(), "Sheet2!ControlStart");
  EXPECT_FALSE(s2->Names()->Item("CONTROLSTART")->Visible());
  EXPECT_EQ(ErrorOf([&] { s1->Names()->Item("Missing"); }), runtime::errSubscriptOutOfRange);

  // "Sheet1!Name" through the workbook makes a sheet-level name.
  book->Names()->Add("Sheet1!HideFields", "=Sheet1!$B$12");
  EXPECT_EQ(s1->Names()->Item("HideFields")->RefersToRange()->Address(), "$B$12");
  // A name already there is redefined, not added.
  s1->Names()->Add("hidefields", s1->Range("C12"));
  // Two are left, ControlStart and HideFields: "hidefields" differs in case only, so it moved the
  // existing name from $B$12 to $C$12.
  EXPECT_EQ(s1->Names()->Count(), 2);
  EXPECT_EQ(s1->Range("HideFields")->Address(), "$C$12");
}

TEST_F(Names, ABadNameRaisesAndTheNextGoodOneWorks) {
  // AddNames walks rows and skips a row whose label is no name.
  const WorksheetPtr sheet = NewSheet();
  // AB12 and R1C1 read as cell references, "1st" starts with a digit and "a b" holds a space, so
  // only the two labels starting with "Control" are names.
  const char* labels[] = {"ControlStart", "AB12", "R1C1", "1st", "a b", "ControlEnd"};
  int32_t row = 1;
  for (const char* label : labels) {
    auto add = [&] { sheet->Names()->Add(label, sheet->Cells(row, 2)); };
    if (std::string_view(label).starts_with("Control")) {
      EXPECT_EQ(ErrorOf(add), 0) << label;
    } else {
      const runtime::ComError error = ErrorRaisedBy(add);
      EXPECT_EQ(error.Number(), kErrApplication) << label;
      EXPECT_NE(error.Description().find(label), std::string::npos) << error.Description();
    }
    // The row moves on after a refused label too, so ControlEnd, the sixth label, lands on $B$6.
    ++row;
  }
  EXPECT_EQ(sheet->Names()->Count(), 2);
  EXPECT_EQ(sheet->Range("ControlEnd")->Address(), "$B$6");
}

TEST_F(Names, RefersToNamesAnotherWorkbookByItsFile) {
  const WorkbookPtr report = OpenText("x\n", "Book.xlsx.txt");
  report->SaveAs((Folder() / "Book.txt").string(), xlTextWindows);
  const WorksheetPtr data = report->ActiveSheet();
  // A fixed sheet name keeps the expected reference independent of the name the sheet got on
  // opening.
  data->Name("Sheet1");
  report->Names()->Add("Total", data->Range("A1"));
  const WorkbookPtr other = app_->Workbooks()->Add();
  const NamePtr into = other->Names()->Add("Link", data->Range("$A$1:$B$2"), false);
  EXPECT_EQ(into->RefersTo(), "=[Book.txt]Sheet1!$A$1:$B$2");
  const NamePtr byName = other->Names()->Add("Linked", "=Book.txt!Total", false);
  EXPECT_EQ(byName->RefersTo(), "=Book.txt!Total");
  // The name was added before this renaming, and its text still follows the sheet. The space in
  // the new name calls for quotes, which enclose book and sheet together.
  data->Name("My Data");
  EXPECT_EQ(into->RefersTo(), "='[Book.txt]My Data'!$A$1:$B$2");
  // Closed, the reference keeps its text.
  report->Close();
  EXPECT_EQ(into->RefersTo(), "='[Book.txt]My Data'!$A$1:$B$2");
  EXPECT_EQ(ErrorOf([&] { into->RefersToRange(); }), kErrApplication);
  // The walk of DeleteHiddenNameLinks: from the last to the first.
  const NamesPtr names = other->Names();
  // Going down keeps the positions still to be visited unchanged when one is deleted; going up
  // would skip the name after each deleted one. Both names are hidden and contain ".txt", so none
  // is left.
  for (int32_t i = names->Count(); i >= 1; --i) {
    const NamePtr name = names->Item(i);
    if (!name->Visible() && name->RefersTo().find(".txt") != std::string::npos) name->Delete();
  }
  EXPECT_EQ(names->Count(), 0);
  // The test still holds the deleted name's object; using it raises an error instead of changing
  // anything.
  EXPECT_EQ(ErrorOf([&] { into->Visible(true); }), kErrDisconnected);
}

TEST_F(Names, RefersToTextForms) {
  const WorksheetPtr sheet = NewSheet();
  const WorkbookPtr book = sheet->Parent();
  // The apostrophe makes every expected reference need quotes, with the apostrophe itself doubled.
  sheet->Name("O'Hare");
  struct Case {
    Variant refersTo;
    const char* text;
  } cases[] = {
      {Variant("='O''Hare'!$A$10"), "='O''Hare'!$A$10"},
      {Variant("=$B$2"), "='O''Hare'!$B$2"},  // the active sheet
      {Variant("=$A$1,$C$3:$D$4"), "='O''Hare'!$A$1,'O''Hare'!$C$3:$D$4"},
      {Variant("=5*2"), "=5*2"},
      {Variant("plain"), "=\"plain\""},
      {Variant(2.5), "=2.5"},
      {Variant(true), "=TRUE"},
  };
  // The same name is redefined by each case, so after the loop N holds the last one, "=TRUE".
  for (const Case& c : cases) EXPECT_EQ(book->Names()->Add("N", c.refersTo)->RefersTo(), c.text);
  EXPECT_EQ(ErrorOf([&] { book->Names()->Add("N", "=Nowhere!$A$1"); }), kErrApplication);
  EXPECT_EQ(ErrorOf([&] { book->Names()->Add("N", Variant::Nothing()); }), runtime::errObjectNotSet);
  // Both refused calls above left N at "=TRUE", which refers to no cells.
  EXPECT_EQ(ErrorOf([&] { book->Names()->Item("N")->RefersToRange(); }), kErrApplication);
  const NamePtr name = book->Names()->Item("N");
  name->RefersTo(sheet->Range("E5"));
  EXPECT_EQ(name->RefersToRange()->Address(), "$E$5");
  name->NameLocal("Renamed");
  // Renaming keeps the object: the look-up gives back the very pointer held here.
  EXPECT_EQ(book->Names()->Item("renamed"), name);
  EXPECT_EQ(ErrorOf([&] { name->NameLocal("A1"); }), kErrApplication);
}

TEST_F(Names, StylesNormalAlwaysMissingRaisesMergeReplaces) {
  const WorkbookPtr report = app_->Workbooks()->Add();
  EXPECT_EQ(report->Styles()->Count(), 1);
  EXPECT_EQ(report->Styles()->Item("normal")->Name(), "Normal");
  const runtime::ComError missing = ErrorRaisedBy([&] { report->Styles()->Item("Highlight 1"); });
  EXPECT_EQ(missing.Number(), kErrApplication);
  EXPECT_NE(missing.Description().find("Highlight 1"), std::string::npos);
  EXPECT_EQ(ErrorOf([&] { report->Styles()->Add("NORMAL"); }), kErrApplication);

  const WorkbookPtr group = app_->Workbooks()->Add();
  const StylePtr theirs = group->Styles()->Add("Highlight 1");
  theirs->Interior()->Color(RGB(255, 0, 0));
  group->Styles()->Add("Highlight 2");
  // Differs from the other book's style in case only, so Merge has to treat the two as one.
  const StylePtr ours = report->Styles()->Add("highlight 1");
  ours->Interior()->Color(RGB(0, 0, 255));
  report->Styles()->Merge(group);
  // Normal, the replaced "highlight 1" and the new "Highlight 2" make three. The style object held
  // before the merge stays in use and takes the other book's colour.
  EXPECT_EQ(report->Styles()->Count(), 3);
  EXPECT_EQ(report->Styles()->Item("Highlight 1"), ours);
  EXPECT_EQ(ours->Interior()->Color(), RGB(255, 0, 0));
  EXPECT_NO_THROW(report->Styles()->Item("Highlight 2"));
}

TEST_F(Names, HyperlinksOnePerCell) {
  const WorksheetPtr sheet = NewSheet();
  sheet->Range("B5")->Value("Cell 1");
  const HyperlinksPtr links = sheet->Hyperlinks();
  links->Add(sheet->Range("B5"), "", "=HyperLIndiv1", "Go to the individual report.");
  // The link goes to the first cell of B5:C6 and replaces the one already on B5, so the count
  // stays at 1.
  const HyperlinkPtr second = links->Add(sheet->Range("B5:C6"), "", "=HyperLSum", "Go to the summary report.");
  EXPECT_EQ(links->Count(), 1);
  EXPECT_EQ(links->Item(1), second);
  EXPECT_EQ(second->SubAddress(), "=HyperLSum");
  EXPECT_EQ(second->ScreenTip(), "Go to the summary report.");
  EXPECT_EQ(second->Range()->Address(), "$B$5");
  EXPECT_EQ(sheet->Range("B5")->Text(), "Cell 1");
  // The last argument is text to show and is written into the cell; the links on B5 gave none, so
  // "Cell 1" stayed.
  links->Add(sheet->Range("D1"), "", "'S1'!$A$10", "", "S1");
  EXPECT_EQ(sheet->Range("D1")->Text(), "S1");
  second->Delete();
  EXPECT_EQ(links->Count(), 1);
  const WorksheetPtr other = sheet->Parent()->Worksheets()->Add();
  EXPECT_EQ(ErrorOf([&] { links->Add(other->Range("A1"), "", "x"); }), kErrApplication);
}

}  // namespace
}  // namespace spreadsheet
