// The report blocks of one worksheet, keyed by their names (letter case
// ignored), in the order they were added.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "sheetplan/centity.hpp"
#include "spreadsheet/fwd.hpp"

namespace sheetplan {

class CEntitys : public runtime::Object {
public:
  int32_t Count() const { return items_.Count(); }
  // By 1-based position or block name; empty when there is none.
  std::shared_ptr<CEntity> Item(const runtime::Variant& vntIndexKey) const;
  // A name already there raises 457 and keeps the first block.
  std::shared_ptr<CEntity> Add(std::string_view ReportName, int32_t TitleBeginRow, int32_t DataBeginRow,
                               int32_t DataEndRow, int32_t SummaryTitleRow, int32_t BeginDataTitleRow,
                               int32_t EndDataTitleRow, int32_t HighlightRow, ERptType ReportType,
                               int16_t NumColLabels, const spreadsheet::WorksheetPtr& WorksheetA);
  // One block per index 1 to the upper bound of ReportName (element 0 of a
  // zero-based array is not used); then the ranges of every block of the
  // collection, earlier ones too, are set anew with NumColLabels on
  // WorksheetA; then ReportName is erased. Blocks added before a failure
  // stay.
  void AddArray(runtime::VariantArray& ReportName, const runtime::VariantArray& lngTitleBeginRow,
                const runtime::VariantArray& lngDataBeginRow, const runtime::VariantArray& lngDataEndRow,
                const runtime::VariantArray& lngSummaryTitleRow, const runtime::VariantArray& lngBeginDataTitleRow,
                const runtime::VariantArray& lngEndDataTitleRow, const runtime::VariantArray& lngHighlightRow,
                ERptType ReportType, int16_t NumColLabels, const spreadsheet::WorksheetPtr& WorksheetA);
  // The collection's errors unchanged: 5 for a missing name, 9 for a
  // missing position.
  void Delete(const runtime::Variant& Index);
  std::vector<std::shared_ptr<CEntity>> NewEnum() const;

private:
  runtime::KeyedCollection<std::shared_ptr<CEntity>> items_;
};

}  // namespace sheetplan
