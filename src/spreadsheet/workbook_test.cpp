/*
 * Exercises opening, finding, activating, saving and closing workbooks through the fixture's
 * application, with real files in the fixture's folder. The tests compare the model's answers with
 * the bytes on disk, and check after failures that neither the open list nor the folder has gained
 * anything. The last test stands apart from the fixture, because it needs control over which
 * application is registered and how long it lives.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <utility>

#include "spreadsheet/names.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/test_support.hpp"

namespace spreadsheet {
namespace {

namespace fs = std::filesystem;
using runtime::testing::ReadFile;
using runtime::testing::WriteFile;
using testing::ErrorOf;
using testing::ErrorRaisedBy;

class Workbooks : public testing::ModelTest {};

TEST_F(Workbooks, OpenKnowsWhereTheFileCameFrom) {
  const WorkbookPtr book = OpenText("a\tb\n", "Report 7.tmp");
  EXPECT_EQ(book->Name(), "Report 7.tmp");
  EXPECT_EQ(book->Path(), Folder().string());
  EXPECT_EQ(book->FullName(), (Folder() / "Report 7.tmp").string());
  // The sheet takes the file name without its extension, while the workbook keeps it.
  EXPECT_EQ(book->ActiveSheet()->Name(), "Report 7");
  EXPECT_EQ(book->FileFormat(), xlCurrentPlatformText);
  EXPECT_EQ(app_->ActiveWorkbook(), book);
}

TEST_F(Workbooks, OpenFindsAFileSpeltInAnotherCase) {
  fs::create_directories(Folder() / "SystemMacros");
  // The content is plain text under an .xls name. Its first eight bytes, "template", match neither
  // workbook signature, so the file is imported as text.
  WriteFile(Folder() / "SystemMacros" / "TrafTemplWC.xls", "template\n");
  const WorkbookPtr book = app_->Workbooks()->Open((Folder() / "systemmacros" / "trafTemplWC.xls").string());
  // The full name carries the spelling found on disk, not the one passed to Open.
  EXPECT_EQ(book->FullName(), (Folder() / "SystemMacros" / "TrafTemplWC.xls").string());
  EXPECT_EQ(book->ActiveSheet()->Range("A1")->Text(), "template");
}

TEST_F(Workbooks, FilesThatCannotOpenRaiseAndAddNothing) {
  // The explicit length gives exactly eight bytes: enough to be taken for a zip by its start, but
  // no readable archive.
  WriteFile(Folder() / "book.xlsx", std::string("PK\x03\x04rest", 8));
  // The whole eight-byte signature is needed; KindOf takes a shorter match for text.
  WriteFile(Folder() / "old.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "body");
  fs::create_directories(Folder() / "folder");
  struct Case {
    fs::path path;
    const char* says;
  } cases[] = {
      {Folder() / "missing.txt", "missing.txt"},
      {Folder() / "book.xlsx", "workbook file"},
      {Folder() / "old.xls", "legacy"},
      {Folder() / "folder", "folder"},
  };
  for (const Case& c : cases) {
    const runtime::ComError error = ErrorRaisedBy([&] { app_->Workbooks()->Open(c.path.string()); });
    EXPECT_EQ(error.Number(), kErrApplication) << c.path;
    EXPECT_NE(error.Description().find(c.says), std::string::npos) << error.Description();
  }
  // A workbook joins the open list only after its import succeeds, so four failures leave the list
  // empty.
  EXPECT_EQ(app_->Workbooks()->Count(), 0);
  EXPECT_EQ(app_->ActiveWorkbook(), nullptr);
}

TEST_F(Workbooks, OpeningAnOpenFileAgainActivatesIt) {
  const WorkbookPtr first = OpenText("a\n", "one.txt");
  const WorkbookPtr second = OpenText("b\n", "two.txt");
  // The same full path returns the very same object and activates it, so the count stays at 2.
  EXPECT_EQ(app_->Workbooks()->Open((Folder() / "one.txt").string()), first);
  EXPECT_EQ(app_->ActiveWorkbook(), first);
  EXPECT_EQ(app_->Workbooks()->Count(), 2);
  // Another file under a name that is open already.
  fs::create_directories(Folder() / "other");
  WriteFile(Folder() / "other" / "ONE.txt", "c\n");
  // The folder differs, so this is another file, but "ONE.txt" equals "one.txt" when case is
  // ignored, and two open books may not share a name.
  EXPECT_EQ(ErrorOf([&] { app_->Workbooks()->Open((Folder() / "other" / "ONE.txt").string()); }), kErrApplication);
  (void)second;
}

TEST_F(Workbooks, ItemsByPositionAndByNameIgnoringCase) {
  const WorkbookPtr report = OpenText("a\n", "Report.txt");
  const WorkbookPtr added = app_->Workbooks()->Add();
  // Opening a file uses up no book number, so the first added book is still Book1.
  EXPECT_EQ(added->Name(), "Book1");
  EXPECT_EQ(app_->Workbooks()->Add()->Name(), "Book2");
  EXPECT_EQ(app_->Workbooks()->Item(1), report);
  EXPECT_EQ(app_->Workbooks()->Item("REPORT.TXT"), report);
  EXPECT_EQ(app_->Workbooks()->Item("book1"), added);
  // Positions start at 1 and three books are open, so 4 is the first one past the end.
  EXPECT_EQ(ErrorOf([&] { app_->Workbooks()->Item(4); }), runtime::errSubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { app_->Workbooks()->Item("Nope.txt"); }), runtime::errSubscriptOutOfRange);
  EXPECT_EQ(added->ActiveSheet()->Name(), "Sheet1");
  EXPECT_EQ(added->FullName(), "Book1");
  EXPECT_EQ(added->Path(), "");
}

TEST_F(Workbooks, TheModelKeepsTheActivationOrder) {
  const WorkbookPtr a = OpenText("a\n", "a.txt");
  const WorkbookPtr b = app_->Workbooks()->Add();
  const WorkbookPtr c = OpenText("c\n", "c.txt");
  a->Activate();
  // Most recent first: opening left c, b, a, and activating a moves it to the front without
  // changing the order of the others.
  EXPECT_EQ(app_->ActivationOrder(), (std::vector<WorkbookPtr>{a, c, b}));
  // Activating a sheet brings its workbook forward too, giving b, a, c; closing b then leaves a in
  // front.
  b->ActiveSheet()->Activate();
  EXPECT_EQ(app_->ActiveWorkbook(), b);
  b->Close();
  EXPECT_EQ(app_->ActiveWorkbook(), a);
  EXPECT_EQ(app_->ActivationOrder(), (std::vector<WorkbookPtr>{a, c}));
  // Items follows the order of opening, not of activation; here the two happen to agree.
  EXPECT_EQ(app_->Workbooks()->Items(), (std::vector<WorkbookPtr>{a, c}));
  // A closed workbook's objects are gone.
  EXPECT_EQ(ErrorOf([&] { b->Sheets(); }), kErrDisconnected);
  app_->Workbooks()->Close();
  EXPECT_EQ(app_->Workbooks()->Count(), 0);
  EXPECT_EQ(app_->ActiveSheet(), nullptr);
}

// The third row has four fields, so the shorter rows are padded to four and end in a separator.
// The field a,"b" is quoted with its inner quotes doubled, and ="0123" comes out as 0123 with its
// leading zero.
TEST_F(Workbooks, SaveAsWritesTheActiveSheetAsText) {
  const WorkbookPtr book = OpenText("Cell\tCalls\tNote\n=\"0123\"\t1.5\ta,\"b\"\n\t\tx\ty\n");
  const WorksheetPtr sheet = book->ActiveSheet();
  sheet->Range("A1")->ColumnWidth(6);
  // Width 0 drops column C from the fixed-width output only. There A takes 6 characters and B
  // takes 8, so y in column D follows 14 spaces and the x in C is missing.
  sheet->Range("C1")->ColumnWidth(0);
  struct Case {
    int32_t format;
    const char* file;
    std::string text;
  } cases[] = {
      {xlTextWindows, "out.txt", "Cell\tCalls\tNote\t\r\n0123\t1.5\t\"a,\"\"b\"\"\"\t\r\n\t\tx\ty\r\n"},
      {xlCSVWindows, "out.csv", "Cell,Calls,Note,\r\n0123,1.5,\"a,\"\"b\"\"\",\r\n,,x,y\r\n"},
      {xlTextPrinter, "out.prn", "Cell  Calls\r\n0123       1.5\r\n              y\r\n"},
  };
  for (const Case& c : cases) {
    const fs::path path = Folder() / c.file;
    // A file already in place shows that SaveAs replaces the old content as a whole.
    WriteFile(path, "an earlier file");
    book->SaveAs(path.string(), c.format);
    EXPECT_EQ(ReadFile(path), c.text) << c.file;
    EXPECT_EQ(book->Name(), c.file);
    EXPECT_EQ(book->FileFormat(), c.format);
  }
  // No temporary file is left behind.
  for (const auto& entry : fs::directory_iterator(Folder())) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

TEST_F(Workbooks, SaveWritesBackInTheFormatItCameIn) {
  const WorkbookPtr book = OpenText("a\tb\r\n");
  book->ActiveSheet()->Range("C1")->Value("c");
  book->Save();
  // The added cell becomes a third tab-separated field, which shows that Save kept the text
  // format.
  EXPECT_EQ(ReadFile(Folder() / "report.txt"), "a\tb\tc\r\n");
  // A book just added has no folder, so Save has nowhere to write and raises.
  EXPECT_EQ(ErrorOf([&] { app_->Workbooks()->Add()->Save(); }), kErrApplication);
}

TEST_F(Workbooks, SaveAsRefusesWhatItCannotWrite) {
  const WorkbookPtr book = OpenText("a\n");
  // None of these codes is in the switch in SaveAs, so each is refused before a file is made.
  for (int32_t format : {44, 38, 6}) {
    EXPECT_EQ(ErrorOf([&] { book->SaveAs((Folder() / "x.out").string(), format); }), kErrApplication) << format;
  }
  // Here the format is fine but the folder "no" does not exist; SaveAs does not create folders.
  EXPECT_EQ(ErrorOf([&] { book->SaveAs((Folder() / "no" / "x.txt").string(), xlTextWindows); }), kErrApplication);
  EXPECT_FALSE(fs::exists(Folder() / "x.out"));
  EXPECT_EQ(book->Name(), "report.txt");
}

// The last step, the rename, fails: nothing of the write stays behind.
TEST_F(Workbooks, ASaveOverAFolderFailsAndLeavesNoTemporaryFile) {
  const WorkbookPtr book = OpenText("a\n");
  // One name for the text writer and one for the xlsx writer, since each writes its file by its
  // own route.
  for (const auto& [name, format] : {std::pair{"taken.txt", xlTextWindows}, std::pair{"taken.xlsx", xlOpenXMLWorkbook}}) {
    const fs::path taken = Folder() / "out" / name;
    // The target is a folder with something in it, so a file cannot be renamed over it.
    fs::create_directories(taken / "inside");
    const runtime::ComError error = ErrorRaisedBy([&] { book->SaveAs(taken.string(), format); });
    EXPECT_EQ(error.Number(), kErrApplication) << name;
    EXPECT_NE(error.Description().find(taken.string()), std::string::npos) << error.Description();
    EXPECT_TRUE(fs::is_directory(taken / "inside")) << name;
    // The single entry is the folder itself; a leftover temporary file would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder() / "out"), fs::directory_iterator()), 1) << name;
    fs::remove_all(Folder() / "out");
  }
  EXPECT_EQ(book->Name(), "report.txt");
}

TEST_F(Workbooks, CloseNeverSavesUnasked) {
  const WorkbookPtr book = OpenText("a\n");
  book->ActiveSheet()->Range("A1")->Value("changed");
  book->Close();
  EXPECT_EQ(ReadFile(Folder() / "report.txt"), "a\n");
  const WorkbookPtr again = OpenText("a\n", "again.txt");
  again->ActiveSheet()->Range("A1")->Value("changed");
  again->Close(true);
  // The file came in with "\n" and is written with "\r\n", so the line ending also shows that it
  // was rewritten; the file closed without saving keeps its "\n".
  EXPECT_EQ(ReadFile(Folder() / "again.txt"), "changed\r\n");
}

TEST_F(Workbooks, ApplicationStateIsPlainState) {
  EXPECT_EQ(app_->Version(), "9.0");
  app_->Version("8.0");
  EXPECT_EQ(app_->Version(), "8.0");
  EXPECT_EQ(app_->PathSeparator(), "/");
  app_->DisplayAlerts(false);
  EXPECT_FALSE(app_->DisplayAlerts());
  app_->WindowState(xlMinimized);
  EXPECT_EQ(app_->WindowState(), xlMinimized);
  // An unknown window state raises instead of being stored.
  EXPECT_EQ(ErrorOf([&] { app_->WindowState(7); }), kErrApplication);
}

TEST(RunningApplication, AttachesOnlyToARegisteredLiveInstance) {
  // Expects that no live application is registered when the test starts.
  EXPECT_EQ(ErrorOf([] { RunningApplication(); }), 429);
  auto app = std::make_shared<Application>();
  SetRunningApplication(app);
  EXPECT_EQ(RunningApplication(), app);
  app.reset();  // held weakly: a gone application is not handed out
  EXPECT_EQ(ErrorOf([] { RunningApplication(); }), 429);
  // Clears the registration, which outlives this test, so nothing carries over to later ones.
  SetRunningApplication(nullptr);
}

}  // namespace
}  // namespace spreadsheet
