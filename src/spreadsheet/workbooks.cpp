/*
 * Opens, adds, finds and closes the workbooks in the application's open list. Open and OpenText
 * share OpenFile, which settles the path, hands back a book already open from it, and otherwise
 * picks a reader by extension or by the file's first bytes. A new book is filled completely before
 * RegisterBook puts it in the list, so an import that raises leaves the list as it was. The
 * collection holds the application weakly, and its methods raise once the application is gone.
 */
#include "spreadsheet/workbooks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>

#include "runtime/path_case.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/internal/book_ops.hpp"
#include "spreadsheet/internal/text_import.hpp"
#include "spreadsheet/internal/utf8.hpp"
#include "spreadsheet/internal/xlsx_read.hpp"
#include "spreadsheet/internal/zip_archive.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace spreadsheet {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOpen = "Workbooks.Open";

enum class FileKind { Zip, Ole2, Text };

// Tells the kind from at most eight leading bytes. A file that is shorter, or whose read fails,
// matches no signature and counts as text.
FileKind KindOf(const fs::path& path) {
  std::array<unsigned char, 8> head{};
  // A pipe or device would block the application for ever: only regular
  // files are opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) RaiseAppError(kOpen, "'" + path.string() + "' could not be read: " + std::strerror(errno));
  struct stat info {};
  // Asked of the open descriptor, so the answer concerns the very file that is read next.
  // O_NONBLOCK lets the open return at once on a pipe without a writer, so that the pipe can be
  // refused here.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    RaiseAppError(kOpen, "'" + path.string() + "' is no regular file");
  }
  const ssize_t got = ::read(fd, head.data(), head.size());
  ::close(fd);
  // The length test comes first because unread bytes of head are zero, not file content. A zip
  // begins with PK 3 4, or with PK 5 6 when it has no entries.
  if (got >= 4 && head[0] == 'P' && head[1] == 'K' && (head[2] == 3 || head[2] == 5) &&
      (head[3] == 4 || head[3] == 6)) {
    return FileKind::Zip;
  }
  static constexpr std::array<unsigned char, 8> kOle2 = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (got == 8 && head == kOle2) return FileKind::Ole2;
  return FileKind::Text;
}

// Names the application always reads as text, whatever they hold.
bool IsTextName(const fs::path& path) {
  const std::string extension = path.extension().string();
  return internal::SameText(extension, ".txt") || internal::SameText(extension, ".prn") ||
         internal::SameText(extension, ".csv");
}

// The sheet name a text file gets: its base name, made a valid sheet name.
std::string SheetNameFor(const fs::path& path) {
  std::string name = path.stem().string();
  for (char& c : name) {
    // The stem "a[1]:b" becomes "a_1__b".
    if (std::strchr(":\\/?*[]", c) != nullptr) c = '_';
  }
  while (!name.empty() && name.front() == '\'') name.erase(name.begin());
  while (!name.empty() && name.back() == '\'') name.pop_back();
  // The limit counts characters while substr counts bytes, so PrefixBytes supplies the cut.
  name = name.substr(0, internal::PrefixBytes(name, kMaxSheetNameChars));
  // Validity is tested last, after replacing, trimming and cutting; a name that still fails
  // becomes "Sheet1".
  return IsValidSheetName(name) ? name : "Sheet1";
}

}  // namespace

ApplicationPtr Workbooks::App() const {
  ApplicationPtr app = app_.lock();
  if (!app) RaiseDisconnected("Workbooks");
  return app;
}

WorkbookPtr Workbooks::Open(std::string_view Filename) { return OpenFile(Filename, false); }

WorkbookPtr Workbooks::OpenText(std::string_view Filename) { return OpenFile(Filename, true); }

// With text set, or with a .txt, .prn or .csv name, the content is not examined and the file goes
// straight to the text import.
WorkbookPtr Workbooks::OpenFile(std::string_view Filename, bool text) {
  const ApplicationPtr app = App();
  if (Filename.empty()) RaiseAppError(kOpen, "No file name given");
  fs::path path = runtime::ResolvePathIgnoringCase(fs::path(std::string(Filename)));
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Reports the name as the caller gave it; the later messages use the resolved path.
  if (!fs::exists(status)) RaiseAppError(kOpen, "'" + std::string(Filename) + "' could not be found");
  if (fs::is_directory(status)) RaiseAppError(kOpen, "'" + path.string() + "' is a folder, not a file");
  if (!fs::is_regular_file(status)) RaiseAppError(kOpen, "'" + path.string() + "' is no regular file");
  // Workbook::SaveAs records its path in the same absolute, normalized form, which lets the
  // comparison with FullName below find a book saved there.
  path = fs::absolute(path, error).lexically_normal();

  const std::string name = path.filename().string();
  for (const WorkbookPtr& open : app->State().open) {
    // The path is compared before the name, because the same file also has the same name and would
    // otherwise be refused instead of activated.
    if (open->FullName() == path.string()) {
      open->Activate();
      return open;
    }
    // Item finds books by name with case ignored, so two books of one name could not be told
    // apart.
    if (internal::SameText(open->Name(), name)) {
      RaiseAppError(kOpen, "A workbook named '" + open->Name() + "' is already open; '" + path.string() +
                               "' cannot be opened beside it");
    }
  }

  // The import checks itself that a text file can be read.
  switch (text || IsTextName(path) ? FileKind::Text : KindOf(path)) {
    case FileKind::Zip: {
      // The content decides, not the name: a template copied to ".tmp" is a workbook.
      internal::ZipArchive archive(path.string(), kOpen);
      WorkbookPtr book = internal::CreateBook(app, name);
      book->State().folder = path.parent_path().string();
      book->State().fileFormat = xlOpenXMLWorkbook;
      internal::ReadXlsx(book, archive, kOpen);
      internal::RegisterBook(*app, book);
      return book;
    }
    case FileKind::Ole2:
      RaiseAppError(kOpen, "'" + path.string() + "' is a legacy binary workbook, which cannot be read");
    case FileKind::Text:
      break;
  }
  WorkbookPtr book = internal::CreateBook(app, name);
  internal::BookState& state = book->State();
  state.folder = path.parent_path().string();
  // Marks the book as text whatever its extension, so a later Save writes text again and not a
  // workbook file.
  state.fileFormat = xlCurrentPlatformText;
  const WorksheetPtr sheet = internal::InsertSheet(book, SheetNameFor(path), 0);
  // Cells go straight into the sheet's data, and whatever the import had to change is noted in the
  // book's importNotes.
  internal::ImportTextFile(path, sheet->State().data, state.importNotes);
  state.active = sheet;
  internal::RegisterBook(*app, book);
  return book;
}

WorkbookPtr Workbooks::Add() {
  const ApplicationPtr app = App();
  internal::AppState& appState = app->State();
  std::string name;
  do {
    // The counter moves on with each try and is not set back, so the number of a closed book is
    // not used again. With the counter at 1 and a file named "book1" open, the first try clashes
    // and the new book is Book2.
    name = "Book" + std::to_string(appState.nextBookNumber++);
  } while ([&] {
    for (const WorkbookPtr& open : appState.open) {
      if (internal::SameText(open->Name(), name)) return true;
    }
    return false;
  }());
  WorkbookPtr book = internal::CreateBook(app, name);
  // An untouched new book counts as saved although it has no file; Save still raises for it,
  // because its folder is empty.
  book->State().saved = true;
  const WorksheetPtr sheet = internal::InsertSheet(book, internal::NextSheetName(book->State()), 0);
  book->State().active = sheet;
  internal::RegisterBook(*app, book);
  return book;
}

int32_t Workbooks::Count() const { return static_cast<int32_t>(App()->State().open.size()); }

WorkbookPtr Workbooks::Item(int32_t index) const {
  const auto& open = App()->State().open;
  // Positions run from 1 to the count. Zero and negative values must be refused before the cast to
  // size_t, which would turn them into huge indexes.
  if (index < 1 || index > static_cast<int32_t>(open.size())) RaiseMissing("Workbooks.Item", std::to_string(index));
  return open[static_cast<size_t>(index) - 1];
}

// The name includes the extension, as in "Report.txt", and case is ignored.
WorkbookPtr Workbooks::Item(std::string_view name) const {
  for (const WorkbookPtr& open : App()->State().open) {
    if (internal::SameText(open->Name(), name)) return open;
  }
  RaiseMissing("Workbooks.Item", name);
}

std::vector<WorkbookPtr> Workbooks::Items() const { return App()->State().open; }

void Workbooks::Close() {
  // Works on a copy, because closing a book removes it from the application's list while this loop
  // runs. The copied pointers also keep the books alive until the loop ends.
  const std::vector<WorkbookPtr> open = App()->State().open;
  for (const WorkbookPtr& book : open) book->Close(false);
}

}  // namespace spreadsheet
