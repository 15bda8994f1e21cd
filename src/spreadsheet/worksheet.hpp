// A worksheet: its cells (1,048,576 rows by 16,384 columns), sheet-level
// names, hyperlinks, page setup and view flags.
//
// Range takes an A1 address ("A5:A9", "$10:$13", several areas joined by
// ","), a name (the sheet's own sheet-level name first, then the workbook's),
// "Name1:Name2" or two cells, giving the rectangle both span whichever way
// round. A bad address or a name that does not exist raises 1004 naming it.
//
// Move takes the sheet before or after another sheet of this or another
// workbook: its cells, sheet-level names, hyperlinks and page setup go with
// it; a name taken in the target becomes "Name (2)"; a workbook left without
// sheets closes; the sheet becomes the active sheet of the active workbook.
// A failed Move changes nothing. Delete refuses the last sheet (1004); names
// that pointed into a deleted sheet show "#REF!".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/object.hpp"
#include "spreadsheet/fwd.hpp"

namespace spreadsheet {

class Worksheet : public runtime::Object, public std::enable_shared_from_this<Worksheet> {
public:
  Worksheet(std::weak_ptr<Workbook> book, std::string name);
  ~Worksheet() override;
  Worksheet(const Worksheet&) = delete;
  Worksheet& operator=(const Worksheet&) = delete;

  std::string Name() const;
  // Unique in the workbook ignoring case, else 1004; see address.hpp.
  void Name(std::string_view value);
  int32_t Index() const;

  RangePtr Range(std::string_view address);
  RangePtr Range(std::string_view cell1, std::string_view cell2);
  RangePtr Range(const RangePtr& cell1, const RangePtr& cell2);
  RangePtr Cells();
  RangePtr Cells(int32_t row, int32_t column);
  RangePtr Rows();
  RangePtr Rows(int32_t row);
  RangePtr Rows(std::string_view rows);  // "5" or "10:13"
  RangePtr Columns();
  RangePtr Columns(int32_t column);
  RangePtr Columns(std::string_view columns);  // "C" or "A:G"
  // The rectangle of cells holding a value or a format (A1 on an empty sheet).
  RangePtr UsedRange();

  NamesPtr Names();
  HyperlinksPtr Hyperlinks();
  PageSetupPtr PageSetup();
  WorkbookPtr Parent() const;
  ApplicationPtr Application() const;

  void Activate();
  void Select() { Activate(); }
  // Before, After, or neither: then into a new workbook of its own.
  void Move(const WorksheetPtr& Before = nullptr, const WorksheetPtr& After = nullptr);
  void Delete();

  // Library-internal.
  internal::SheetState& State() { return *state_; }
  const internal::SheetState& State() const { return *state_; }

private:
  std::unique_ptr<internal::SheetState> state_;
};

}  // namespace spreadsheet
