/*
 * Stores a range as a base object pointer, a conversion needing Range's full definition.
 */
#include "bookforge/cxsvr_rpt_ranges.hpp"

#include "spreadsheet/range.hpp"

namespace bookforge {

void CXSvrRptRanges::AddUseWgtFactor(const spreadsheet::RangePtr& rData, std::string_view sKey) {
  useWgtFactors_.Add(rData, sKey);
}

}  // namespace bookforge
