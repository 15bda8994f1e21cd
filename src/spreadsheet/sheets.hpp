// The sheets of a workbook, in order (the workbook model has worksheets
// only, so Sheets and Worksheets are the same collection).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/fwd.hpp"

namespace spreadsheet {

class Sheets : public runtime::Object {
public:
  explicit Sheets(std::weak_ptr<Workbook> book) : book_(std::move(book)) {}

  int32_t Count() const;
  // By 1-based position or by name (case ignored); 9 when missing.
  WorksheetPtr Item(int32_t index) const;
  WorksheetPtr Item(std::string_view name) const;
  std::vector<WorksheetPtr> Items() const;
  // A new sheet named "SheetN" (the next free number), before `Before`,
  // after `After`, or before the active sheet; it becomes the active sheet.
  WorksheetPtr Add(const WorksheetPtr& Before = nullptr, const WorksheetPtr& After = nullptr);

private:
  WorkbookPtr Book() const;
  std::weak_ptr<Workbook> book_;
};

}  // namespace spreadsheet
