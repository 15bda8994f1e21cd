/*
 * Holds a workbook's state in one BookState and lets callers reach it through properties, child
 * collections and the save and close steps. The sheet, name and style collections are built on
 * first request and point back weakly, so they do not keep the workbook alive. Save runs through
 * SaveAs, which records the new name, folder and format only after the file is written. Close cuts
 * what other workbooks and the clipboard hold of this one before it sets the closed flag, after
 * which the methods that call CheckOpen raise.
 */
#include "spreadsheet/workbook.hpp"

#include <filesystem>

#include "runtime/ascii.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/internal/book_ops.hpp"
#include "spreadsheet/internal/file_write.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/internal/text_export.hpp"
#include "spreadsheet/internal/xlsx_write.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/worksheet.hpp"

namespace spreadsheet {

namespace fs = std::filesystem;

namespace {

// Name, Path, FullName and Saved skip this check, so they still answer on a closed workbook.
void CheckOpen(const internal::BookState& state, std::string_view source) {
  if (state.closed) RaiseDisconnected(source);
}

}  // namespace

Workbook::Workbook(std::weak_ptr<spreadsheet::Application> app) : state_(std::make_unique<internal::BookState>()) {
  state_->app = std::move(app);
}

Workbook::~Workbook() = default;

std::string Workbook::Name() const { return state_->name; }

// With folder "/data" and name "report.txt" this gives "/data/report.txt"; a book without a folder
// gives its bare name, such as "Book1".
std::string Workbook::FullName() const {
  if (state_->folder.empty()) return state_->name;
  return (fs::path(state_->folder) / state_->name).string();
}

std::string Workbook::Path() const { return state_->folder; }
std::string Workbook::CustomProperty(std::string_view name) const {
  for (const auto& [property, value] : state_->customProperties) {
    if (runtime::EqualsIgnoreCase(property, name)) return value;
  }
  return {};
}

void Workbook::CustomProperty(std::string_view name, std::string_view value) {
  auto& properties = state_->customProperties;
  // The old entry goes first, so a name set again in another case replaces it instead of standing
  // beside it. The new entry lands at the end of the list, and an empty value stops after the
  // removal.
  std::erase_if(properties, [name](const auto& entry) { return runtime::EqualsIgnoreCase(entry.first, name); });
  if (!value.empty()) properties.emplace_back(std::string(name), std::string(value));
  state_->saved = false;
}

bool Workbook::Saved() const { return state_->saved; }
void Workbook::Saved(bool value) { state_->saved = value; }
int32_t Workbook::FileFormat() const { return state_->fileFormat; }

SheetsPtr Workbook::Sheets() {
  CheckOpen(*state_, "Workbook.Sheets");
  // weak_from_this works only once a shared_ptr owns the workbook, so the collection cannot be
  // made in the constructor.
  if (!sheets_) sheets_ = std::make_shared<spreadsheet::Sheets>(weak_from_this());
  return sheets_;
}

// The remembered sheet counts only while it is alive, not deleted and still in this book.
// Otherwise the first sheet takes over and is remembered; a book without sheets gives null.
WorksheetPtr Workbook::ActiveSheet() {
  CheckOpen(*state_, "Workbook.ActiveSheet");
  WorksheetPtr active = state_->active.lock();
  if (active && !active->State().deleted && internal::BookOf(*active).get() == this) return active;
  if (state_->sheets.empty()) return nullptr;
  state_->active = state_->sheets.front();
  return state_->sheets.front();
}

NamesPtr Workbook::Names() {
  CheckOpen(*state_, "Workbook.Names");
  if (!names_) names_ = std::make_shared<spreadsheet::Names>(weak_from_this());
  return names_;
}

StylesPtr Workbook::Styles() {
  CheckOpen(*state_, "Workbook.Styles");
  if (!styles_) styles_ = std::make_shared<spreadsheet::Styles>(weak_from_this());
  return styles_;
}

ApplicationPtr Workbook::Application() const { return state_->app.lock(); }

void Workbook::Activate() {
  CheckOpen(*state_, "Workbook.Activate");
  if (const ApplicationPtr app = Application()) app->Activated(*this);
}

void Workbook::Save() {
  CheckOpen(*state_, "Workbook.Save");
  if (state_->folder.empty()) RaiseAppError("Workbook.Save", "'" + state_->name + "' was never saved: use SaveAs");
  // The stored format is passed on because SaveAs would otherwise fall back to xlOpenXMLWorkbook
  // and turn a text file into a workbook file.
  SaveAs(FullName(), state_->fileFormat);
}

void Workbook::SaveAs(std::string_view Filename, std::optional<int32_t> FileFormat) {
  constexpr std::string_view kSource = "Workbook.SaveAs";
  CheckOpen(*state_, kSource);
  if (Filename.empty()) RaiseAppError(kSource, "No file name given");
  const int32_t format = FileFormat.value_or(xlOpenXMLWorkbook);
  // Unknown codes are refused here, before the disk is touched.
  switch (format) {
    case xlTextWindows:
    case xlCSVWindows:
    case xlTextPrinter:
    case xlCurrentPlatformText:
    case xlOpenXMLWorkbook:
    case xlWorkbookNormal:
    case xlExcel5:
    case xlExcel9795:
    case xlExcel8:
      break;
    default:
      RaiseAppError(kSource, std::to_string(format) + " is no file format this application writes");
  }
  std::error_code error;
  // The absolute, normalized form stays valid if the current directory changes, and it is the form
  // Workbooks::OpenFile compares with FullName. "/data/out/../x.txt" becomes "/data/x.txt".
  const fs::path path = fs::absolute(fs::path(std::string(Filename)), error).lexically_normal();
  if (!fs::is_directory(path.parent_path(), error)) {
    RaiseAppError(kSource, "The folder of '" + path.string() + "' does not exist");
  }
  const bool text =
      format == xlTextWindows || format == xlCSVWindows || format == xlTextPrinter || format == xlCurrentPlatformText;
  if (text) {
    const WorksheetPtr sheet = ActiveSheet();
    internal::WriteFileAtomically(path, internal::SheetText(sheet->State().data, format), kSource);
  } else {
    internal::WriteXlsx(*this, path, kSource);
  }
  // Reached only when the write did not raise, so a failed save leaves name, folder, format and
  // saved flag as they were.
  state_->name = path.filename().string();
  state_->folder = path.parent_path().string();
  state_->fileFormat = format;
  state_->saved = true;
}

void Workbook::Close(bool SaveChanges) {
  constexpr std::string_view kSource = "Workbook.Close";
  CheckOpen(*state_, kSource);
  // Keeps the object alive to the end of the method, even if the application's list held the last
  // reference.
  const WorkbookPtr self = shared_from_this();
  // Saving comes before any teardown: if it raises, the workbook stays open and other books' names
  // are unchanged. It must also precede the closed flag, which would make Save raise.
  if (SaveChanges) Save();
  const ApplicationPtr app = Application();
  if (app) {
    // References from other workbooks into this one keep their text.
    for (const WorkbookPtr& other : app->State().open) {
      if (other.get() == this) continue;
      for (const NamePtr& name : other->Names()->Items()) {
        internal::NameState& n = name->State();
        const WorksheetPtr target = n.target.lock();
        if (!target || internal::BookOf(*target).get() != this) continue;
        // The text is taken while the name still has its target and areas, which the next two
        // lines drop.
        n.text = name->RefersTo();
        n.target.reset();
        n.areas.clear();
      }
    }
    internal::Clipboard& clipboard = app->State().clipboard;
    if (clipboard.sheet && internal::BookOf(*clipboard.sheet).get() == this) clipboard = {};
  }
  state_->closed = true;
  // Told last, because this takes the book out of the open list that the loop above walks.
  if (app) app->Closed(*this);
}

const std::vector<std::string>& Workbook::ImportNotes() const { return state_->importNotes; }

// Counts cell data only; names, styles and properties are not in the sum.
size_t Workbook::MemoryUsage() const {
  size_t bytes = 0;
  for (const WorksheetPtr& sheet : state_->sheets) bytes += sheet->State().data.MemoryUsage();
  return bytes;
}

}  // namespace spreadsheet
