/*
 * Builds an ordered list of report range groups, each group being one CReportRange filled from six
 * ranges. Add creates and appends a member, and AddArray feeds it from six parallel arrays, with
 * RangeAt turning each array element into a range first. Lookup and enumeration go straight to the
 * shared collection helpers.
 */
#include "sheetplan/creport_ranges.hpp"

#include "runtime/com_error.hpp"
#include "sheetplan/collection_item.hpp"
#include "sheetplan/error_source.hpp"
#include "spreadsheet/range.hpp"

namespace sheetplan {

namespace {

constexpr std::string_view kClass = "CReportRanges";

// An element holding an empty object passes as a missing range and comes back null. A non-object
// value, or an object of another class, raises a type mismatch instead.
spreadsheet::RangePtr RangeAt(const runtime::VariantArray& ranges, int32_t index) {
  const runtime::Variant& element = ranges.At(index);
  if (element.Type() != runtime::vbObject) RaiseError(runtime::errTypeMismatch);
  if (!element.AsObject()) return nullptr;
  auto range = std::dynamic_pointer_cast<spreadsheet::Range>(element.AsObject());
  if (!range) RaiseError(runtime::errTypeMismatch);
  return range;
}

}  // namespace

std::shared_ptr<CReportRange> CReportRanges::Item(const runtime::Variant& vntIndexKey) const {
  return ItemOf(items_, vntIndexKey);
}

std::shared_ptr<CReportRange> CReportRanges::Add(const spreadsheet::RangePtr& TitlesA,
                                                 const spreadsheet::RangePtr& HighLightSummaryA,
                                                 const spreadsheet::RangePtr& HeaderA,
                                                 const spreadsheet::RangePtr& TotalsA,
                                                 const spreadsheet::RangePtr& DataA,
                                                 const spreadsheet::RangePtr& PrintAreaA) {
  auto range = std::make_shared<CReportRange>();
  range->Titles(TitlesA);
  range->HighLightSummary(HighLightSummaryA);
  range->Header(HeaderA);
  range->Totals(TotalsA);
  range->Data(DataA);
  range->PrintArea(PrintAreaA);
  items_.Add(range);
  return range;
}

void CReportRanges::AddArray(const runtime::VariantArray& TitlesA, const runtime::VariantArray& HighLightSummaryA,
                             const runtime::VariantArray& HeaderA, const runtime::VariantArray& TotalsA,
                             const runtime::VariantArray& DataA, const runtime::VariantArray& PrintAreaA) {
  WithSource(kClass, "AddArray", [&] {
    // All six elements are converted before Add runs, so a bad element at index 3 adds nothing for
    // 3 but leaves members 1 and 2 in the list. An upper bound of 0 adds nothing.
    for (int32_t i = 1; i <= TitlesA.UBound(1); ++i) {
      Add(RangeAt(TitlesA, i), RangeAt(HighLightSummaryA, i), RangeAt(HeaderA, i), RangeAt(TotalsA, i),
          RangeAt(DataA, i), RangeAt(PrintAreaA, i));
    }
  });
}

std::vector<std::shared_ptr<CReportRange>> CReportRanges::NewEnum() const { return ItemsOf(items_); }

}  // namespace sheetplan
