// The state behind the public objects, shared by the library's files.
//
// Live references: every range a caller holds, every name, hyperlink anchor,
// print title and print area refers to its cells through a LiveArea that its
// sheet knows of (weakly), so inserting and moving cells moves them too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/variant.hpp"
#include "spreadsheet/address.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/fwd.hpp"
#include "spreadsheet/internal/cell_format.hpp"
#include "spreadsheet/internal/sheet_data.hpp"

namespace spreadsheet::internal {

struct LiveArea {
  Area area;
};
using LiveAreaPtr = std::shared_ptr<LiveArea>;

class LiveRefs {
public:
  LiveAreaPtr Make(const Area& area);
  // Calls f(Area&) for every reference still held, dropping the others.
  template <class F>
  void ForEach(F&& f) {
    size_t kept = 0;
    for (size_t i = 0; i < refs_.size(); ++i) {
      if (LiveAreaPtr ref = refs_[i].lock()) {
        f(ref->area);
        // A weak_ptr moved onto itself comes out empty.
        if (kept != i) refs_[kept] = std::move(refs_[i]);
        ++kept;
      }
    }
    refs_.resize(kept);
  }

private:
  std::vector<std::weak_ptr<LiveArea>> refs_;
  size_t pruneAt_ = 256;
};

struct PageSetupData {
  LiveAreaPtr printTitleRows;  // whole rows; none when empty
  std::vector<LiveAreaPtr> printArea;
  int32_t orientation = xlPortrait;
  runtime::Variant zoom = int32_t{100};
  runtime::Variant fitToPagesWide = false;
  runtime::Variant fitToPagesTall = false;
  std::string centerFooter;
};

struct SheetState {
  std::weak_ptr<Workbook> book;
  std::string name;
  bool deleted = false;
  SheetData data;
  LiveRefs refs;
  std::vector<NamePtr> names;  // sheet-level names
  std::vector<HyperlinkPtr> links;
  PageSetupData page;
  bool displayGridlines = true;
  bool displayHeadings = true;
  int32_t splitRow = 0;  // rows above the split
  bool freezePanes = false;
  std::vector<LiveAreaPtr> selection;
  LiveAreaPtr activeCell;
};

struct StyleState {
  std::string name;
  CellFormat format;  // its styleName is `name`
  bool deleted = false;
};

struct BookState {
  std::weak_ptr<Application> app;
  std::string name;    // the file name, or "BookN" before the first save
  std::string folder;  // "" before the first save
  bool closed = false;
  bool saved = true;
  int32_t fileFormat = xlOpenXMLWorkbook;
  std::vector<WorksheetPtr> sheets;
  std::weak_ptr<Worksheet> active;
  std::vector<NamePtr> names;  // workbook-level names
  std::vector<StylePtr> styles;
  std::vector<std::string> importNotes;
  int32_t nextSheetNumber = 1;
  // The file's custom document properties as texts, in order ("MacroModules").
  std::vector<std::pair<std::string, std::string>> customProperties;
};

struct NameState {
  std::weak_ptr<Workbook> book;    // a workbook-level name's workbook
  std::weak_ptr<Worksheet> scope;  // a sheet-level name's sheet
  std::string name;
  bool visible = true;
  bool deleted = false;
  // Refers either to cells (target and areas) or to a fixed text ("=..."):
  // a constant, a reference into a closed workbook, or one whose sheet went.
  std::weak_ptr<Worksheet> target;
  std::vector<LiveAreaPtr> areas;
  std::string text;
};

struct LinkState {
  std::weak_ptr<Worksheet> sheet;
  LiveAreaPtr anchor;
  std::string address;
  std::string subAddress;
  std::string screenTip;
  std::string textToDisplay;
  bool deleted = false;
};

struct Clipboard {
  WorksheetPtr sheet;
  LiveAreaPtr area;
};

struct AppState {
  std::vector<WorkbookPtr> open;      // in opening order
  std::vector<Workbook*> activation;  // least recently activated first
  bool displayAlerts = true;
  bool screenUpdating = true;
  bool interactive = true;
  bool visible = false;
  bool userControl = false;
  std::string caption;
  int32_t windowState = xlNormal;
  std::string version = "9.0";
  Clipboard clipboard;
  int32_t nextBookNumber = 1;
};

// How a range enumerates and counts: its cells, its rows or its columns.
enum class RangeMode : uint8_t { Cells, Rows, Columns };

// The sheet's state after checking that the sheet still exists in an open
// workbook (else 0x80010108).
SheetState& LiveSheet(Worksheet& sheet, std::string_view source);
WorkbookPtr BookOf(const Worksheet& sheet);

// A new range on `sheet` over `areas` (all within the sheet).
RangePtr MakeRange(const WorksheetPtr& sheet, const std::vector<Area>& areas, RangeMode mode = RangeMode::Cells);
RangePtr MakeRange(const WorksheetPtr& sheet, const Area& area, RangeMode mode = RangeMode::Cells);

// Raises 1004 naming the cell when (row, column) lies outside the sheet.
void CheckInSheet(std::string_view source, int64_t row, int64_t column);

// Reads a Variant as a whole number (13 when it is none).
int32_t WholeNumber(const runtime::Variant& value, std::string_view source);

// The "Sheet1!" or "[Book.xlsx]Sheet1!" part of a reference to `target` as
// seen from workbook `from`.
std::string SheetPrefix(const Worksheet& target, const Workbook* from);

}  // namespace spreadsheet::internal

namespace spreadsheet::internal {

// A name as a worksheet's Range sees it: the sheet's own sheet-level name,
// else the workbook-level one; Nothing when neither exists.
NamePtr FindName(Worksheet& sheet, std::string_view name);
// The name of that text (case ignored) in a list, or Nothing.
NamePtr FindNameIn(const std::vector<NamePtr>& names, std::string_view name);

}  // namespace spreadsheet::internal
