/*
 * Reads and writes the page settings and view flags kept in a worksheet's state. PageSetup reaches
 * that state through Sheet() on each call, and Window through its workbook's active sheet, so
 * neither object holds settings of its own. Setters check their value before they store it, so a
 * refused value leaves the old setting in place. Print titles and print areas are kept as live
 * areas made by the sheet's refs, not as text, and are formatted again on each read.
 */
#include "spreadsheet/page_setup.hpp"

#include "spreadsheet/internal/book_ops.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace spreadsheet {

namespace {

// Accepts an address without a sheet or with this sheet's own name, compared by SameText. One that
// names a workbook is refused, even if it is this sheet's own.
std::vector<Area> AreasOf(Worksheet& sheet, std::string_view address, std::string_view source) {
  const auto parsed = ParseAddress(address);
  if (!parsed || parsed->book || (parsed->sheet && !internal::SameText(*parsed->sheet, sheet.State().name))) {
    RaiseAppError(source, "'" + std::string(address) + "' is no address on this sheet");
  }
  return parsed->areas;
}

// False, or a whole number within [low, high].
runtime::Variant FlagOrNumber(const runtime::Variant& value, int32_t low, int32_t high, std::string_view source) {
  // False switches the setting off and is stored as it is. True is refused here, before it could
  // be converted to a number. Zero does not mean off: it lies below the lower limit of all three
  // callers.
  if (value.Type() == runtime::vbBoolean) {
    if (runtime::CBool(value)) RaiseAppError(source, "True is no value here: a number or False");
    return false;
  }
  const int32_t number = internal::WholeNumber(value, source);
  if (number < low || number > high) {
    RaiseAppError(source,
                  std::to_string(number) + " lies outside " + std::to_string(low) + " to " + std::to_string(high));
  }
  return number;
}

}  // namespace

// The weak pointer keeps a PageSetup from holding its sheet alive. A sheet that is gone raises the
// disconnected error, and one that still exists passes through LiveSheet as well.
WorksheetPtr PageSetup::Sheet() const {
  WorksheetPtr sheet = sheet_.lock();
  if (!sheet) RaiseDisconnected("PageSetup");
  internal::LiveSheet(*sheet, "PageSetup");
  return sheet;
}

std::string PageSetup::PrintTitleRows() const {
  const auto& rows = Sheet()->State().page.printTitleRows;
  return rows ? FormatArea(rows->area) : std::string();
}

void PageSetup::PrintTitleRows(std::string_view address) {
  constexpr std::string_view kSource = "PageSetup.PrintTitleRows";
  const WorksheetPtr sheet = Sheet();
  internal::SheetState& state = sheet->State();
  if (address.empty()) {
    state.page.printTitleRows.reset();
    return;
  }
  const std::vector<Area> areas = AreasOf(*sheet, address, kSource);
  if (areas.size() != 1) RaiseAppError(kSource, "Print titles are one block of rows");
  // Only the rows of the address are kept, widened to all columns: "$A$10:$A$13" becomes rows 10
  // to 13 across the sheet and reads back as "$10:$13".
  state.page.printTitleRows = state.refs.Make({areas[0].top, 1, areas[0].bottom, kMaxColumns});
}

std::string PageSetup::PrintArea() const {
  std::string text;
  for (const auto& area : Sheet()->State().page.printArea) {
    if (!text.empty()) text += ",";
    text += FormatArea(area->area);
  }
  return text;
}

void PageSetup::PrintArea(std::string_view address) {
  const WorksheetPtr sheet = Sheet();
  internal::SheetState& state = sheet->State();
  // The new list is built in full before it replaces the old one, so a bad address keeps the print
  // area as it was. An empty address leaves the list empty, which clears the print area.
  std::vector<internal::LiveAreaPtr> areas;
  if (!address.empty()) {
    for (const Area& area : AreasOf(*sheet, address, "PageSetup.PrintArea")) areas.push_back(state.refs.Make(area));
  }
  state.page.printArea = std::move(areas);
}

int32_t PageSetup::Orientation() const { return Sheet()->State().page.orientation; }

void PageSetup::Orientation(int32_t value) {
  if (value != xlPortrait && value != xlLandscape) {
    RaiseAppError("PageSetup.Orientation", "No orientation: " + std::to_string(value));
  }
  Sheet()->State().page.orientation = value;
}

runtime::Variant PageSetup::Zoom() const { return Sheet()->State().page.zoom; }

void PageSetup::Zoom(const runtime::Variant& value) {
  Sheet()->State().page.zoom = FlagOrNumber(value, 10, 400, "PageSetup.Zoom");
}

runtime::Variant PageSetup::FitToPagesWide() const { return Sheet()->State().page.fitToPagesWide; }

void PageSetup::FitToPagesWide(const runtime::Variant& value) {
  Sheet()->State().page.fitToPagesWide = FlagOrNumber(value, 1, 32767, "PageSetup.FitToPagesWide");
}

runtime::Variant PageSetup::FitToPagesTall() const { return Sheet()->State().page.fitToPagesTall; }

void PageSetup::FitToPagesTall(const runtime::Variant& value) {
  Sheet()->State().page.fitToPagesTall = FlagOrNumber(value, 1, 32767, "PageSetup.FitToPagesTall");
}

std::string PageSetup::CenterFooter() const { return Sheet()->State().page.centerFooter; }

// A text of 250 bytes passes; one of 251 raises and the former footer stays.
void PageSetup::CenterFooter(std::string_view value) {
  // The file keeps at most 255 characters of a footer with its codes.
  if (value.size() > 250) RaiseAppError("PageSetup.CenterFooter", "The footer is too long");
  Sheet()->State().page.centerFooter = value;
}

// Looked up anew on each call, so the flags below belong to whichever sheet is active at that
// moment, and switching sheets switches the flags read and set. A closed workbook counts as gone
// even while something still holds it.
WorksheetPtr Window::ActiveSheet() const {
  const WorkbookPtr book = book_.lock();
  if (!book || book->State().closed) RaiseDisconnected("Window");
  return book->ActiveSheet();
}

bool Window::DisplayGridlines() const { return ActiveSheet()->State().displayGridlines; }
void Window::DisplayGridlines(bool value) { ActiveSheet()->State().displayGridlines = value; }
bool Window::DisplayHeadings() const { return ActiveSheet()->State().displayHeadings; }
void Window::DisplayHeadings(bool value) { ActiveSheet()->State().displayHeadings = value; }
int32_t Window::SplitRow() const { return ActiveSheet()->State().splitRow; }

void Window::SplitRow(int32_t value) {
  // The limit is one below the number of rows, so at least one row is left under the split; 0 puts
  // no rows above it.
  if (value < 0 || value >= kMaxRows) RaiseAppError("Window.SplitRow", "No split row: " + std::to_string(value));
  ActiveSheet()->State().splitRow = value;
}

bool Window::FreezePanes() const { return ActiveSheet()->State().freezePanes; }
void Window::FreezePanes(bool value) { ActiveSheet()->State().freezePanes = value; }

}  // namespace spreadsheet
