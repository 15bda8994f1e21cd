// GDBUtil's time slice and data date members (see mdbutil_time_slices.hpp);
// the longest module name is kept by the object once it is not 0.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/date.hpp"
#include "runtime/variant.hpp"
#include "storekit/mdbutil_time_slices.hpp"

namespace storekit {

// Forwards questions about time slices, record dates and module names to the free functions in
// MDBUtil, adding no checks of its own. The one piece of state is the cached name length, so the
// other methods are const and can be called in any order.
class GDBUtilTimeSlices {
public:
  int32_t GetTimeSliceSecondsValue(bool UseBusyhourTimeSlices) const {
    return MDBUtil::GetTimeSliceSecondsValue(UseBusyhourTimeSlices);
  }
  // Returns nothing: lFirstHr and lLastHr are handed on by reference, so what MDBUtil writes lands
  // in the caller's variables.
  void GetSelRange(int32_t lStartNo, int32_t& lFirstHr, int32_t& lLastHr, const toolbase::CBooleanArray& afHrs,
                   bool UseBusyhourTimeSlices) const {
    MDBUtil::GetSelRange(lStartNo, lFirstHr, lLastHr, afHrs, UseBusyhourTimeSlices);
  }
  void GetSecondsRange(int32_t iStart, int32_t& lFirstSec, int32_t& lLastSec, const toolbase::CBooleanArray& afHrs,
                       bool UseBusyhourTimeSlices) const {
    MDBUtil::GetSecondsRange(iStart, lFirstSec, lLastSec, afHrs, UseBusyhourTimeSlices);
  }
  // Results come back in two ways, as the returned Variant and through BeginHour and EndingHour;
  // the four range arguments are plain values and stay unchanged for the caller.
  runtime::Variant GetStartEndHour(int32_t lFirsHr, int32_t lLastHr, int32_t lFirstSec, int32_t lLastSec,
                                   int32_t& BeginHour, int32_t& EndingHour, bool UseBusyhourTimeSlices) const {
    return MDBUtil::GetStartEndHour(lFirsHr, lLastHr, lFirstSec, lLastSec, BeginHour, EndingHour,
                                    UseBusyhourTimeSlices);
  }
  runtime::Date GetRecordOldestDate() const { return MDBUtil::GetRecordOldestDate(); }
  runtime::Date GetRecordLatestDate() const { return MDBUtil::GetRecordLatestDate(); }
  std::string GetModuleVersionName(int32_t ordModule, int32_t ordVersion) const {
    return MDBUtil::GetModuleVersionName(ordModule, ordVersion);
  }
  // Not const because it fills the cache, and it does so without a lock.
  int32_t ModuleNameMaxLength() {
    if (moduleNameMaxLength_ == 0) moduleNameMaxLength_ = MDBUtil::QueryModuleNameMaxLength();
    return moduleNameMaxLength_;
  }

private:
  // 0 doubles as the mark for "not asked yet".
  int32_t moduleNameMaxLength_ = 0;
};

}  // namespace storekit
