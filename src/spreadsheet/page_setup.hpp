// A worksheet's page setup and the window's view flags.
//
// PrintTitleRows takes an absolute address and keeps its rows ("$A$10:$A$13"
// and "$10:$13" both give rows 10 to 13; "" none); it reads back "$10:$13"
// and moves with its rows. PrintArea takes and gives an address ("" none).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/fwd.hpp"

namespace spreadsheet {

class PageSetup : public runtime::Object {
public:
  explicit PageSetup(std::weak_ptr<Worksheet> sheet) : sheet_(std::move(sheet)) {}

  std::string PrintTitleRows() const;
  void PrintTitleRows(std::string_view address);
  std::string PrintArea() const;
  void PrintArea(std::string_view address);
  int32_t Orientation() const;
  void Orientation(int32_t value);  // xlPortrait or xlLandscape, else 1004
  // A percentage from 10 to 400, or False when the page is fitted.
  runtime::Variant Zoom() const;
  void Zoom(const runtime::Variant& value);
  // Pages wide and tall to fit to (a whole number from 1), or False.
  runtime::Variant FitToPagesWide() const;
  void FitToPagesWide(const runtime::Variant& value);
  runtime::Variant FitToPagesTall() const;
  void FitToPagesTall(const runtime::Variant& value);
  // The footer's middle part with its codes ("&P" page, "&N" pages, "&A"
  // sheet name).
  std::string CenterFooter() const;
  void CenterFooter(std::string_view value);

private:
  WorksheetPtr Sheet() const;
  std::weak_ptr<Worksheet> sheet_;
};

// The window of a workbook; its flags belong to the sheet it shows (the
// workbook's active sheet) and are saved with that sheet.
class Window : public runtime::Object {
public:
  explicit Window(std::weak_ptr<Workbook> book) : book_(std::move(book)) {}

  bool DisplayGridlines() const;
  void DisplayGridlines(bool value);
  bool DisplayHeadings() const;
  void DisplayHeadings(bool value);
  // The rows above the split (0 to 1,048,575, else 1004); FreezePanes keeps
  // them in view while the rest scrolls.
  int32_t SplitRow() const;
  void SplitRow(int32_t value);
  bool FreezePanes() const;
  void FreezePanes(bool value);
  WorksheetPtr ActiveSheet() const;

private:
  std::weak_ptr<Workbook> book_;
};

}  // namespace spreadsheet
