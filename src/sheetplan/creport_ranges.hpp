// The ranges of several report blocks, in the order they were added
// (positions from 1).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "sheetplan/creport_range.hpp"
#include "spreadsheet/fwd.hpp"

namespace sheetplan {

class CReportRanges : public runtime::Object {
public:
  int32_t Count() const { return items_.Count(); }
  // Empty for a position that does not exist.
  std::shared_ptr<CReportRange> Item(const runtime::Variant& vntIndexKey) const;
  // A new member holding the six ranges; its Worksheet is left to the caller.
  std::shared_ptr<CReportRange> Add(const spreadsheet::RangePtr& TitlesA,
                                    const spreadsheet::RangePtr& HighLightSummaryA,
                                    const spreadsheet::RangePtr& HeaderA, const spreadsheet::RangePtr& TotalsA,
                                    const spreadsheet::RangePtr& DataA, const spreadsheet::RangePtr& PrintAreaA);
  // One member per index 1 to the upper bound of TitlesA, from element i of
  // each array of ranges (element 0 of a zero-based array is not used); a
  // missing element raises 9, an element that is no range 13.
  void AddArray(const runtime::VariantArray& TitlesA, const runtime::VariantArray& HighLightSummaryA,
                const runtime::VariantArray& HeaderA, const runtime::VariantArray& TotalsA,
                const runtime::VariantArray& DataA, const runtime::VariantArray& PrintAreaA);
  std::vector<std::shared_ptr<CReportRange>> NewEnum() const;

private:
  runtime::KeyedCollection<std::shared_ptr<CReportRange>> items_;
};

}  // namespace sheetplan
