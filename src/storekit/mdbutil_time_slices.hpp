// Time slices of a report day and facts about the stored data.
//
// A day has S slices (GUtility.MaxTimeSlices: the busy-hour count with the
// flag when that count is set), numbered from 1, slice n covering the
// seconds (n - 1) * L to n * L - 1 with L = 86400 / S for the supported
// counts and 0 for any other. The picked slices are a CBooleanArray read at 1
// to S.
//
//   int32_t first = 0, last = 0;
//   MDBUtil::GetSecondsRange(1, first, last, picked, false);   // the first run picked
//   MDBUtil::GetStartEndHour(0, 0, first, last, beginHour, endHour, false);
//
// The data dates and the module queries show a failed query in ExecuteQuery's
// box and never raise for it; a Null name or length raises 94.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/date.hpp"
#include "runtime/variant.hpp"

namespace toolbase {
class CBooleanArray;
}

namespace storekit::MDBUtil {

int32_t GetTimeSliceSecondsValue(bool UseBusyhourTimeSlices);
// The first run of picked slices from lStartNo on, as slice numbers; 0 and 0
// when none is picked.
void GetSelRange(int32_t lStartNo, int32_t& lFirstHr, int32_t& lLastHr, const toolbase::CBooleanArray& afHrs,
                 bool UseBusyhourTimeSlices);
// The same run as seconds of the day; the last slice ends at 86400, not
// 86399; none picked gives the first slice.
void GetSecondsRange(int32_t iStart, int32_t& lFirstSec, int32_t& lLastSec, const toolbase::CBooleanArray& afHrs,
                     bool UseBusyhourTimeSlices);
// Seconds back to slice numbers (halves rounded to even); a failure (a
// division by zero for an unsupported count) is shown in a box as
// "<description> - <number>" and leaves both outputs as they were. Always
// Empty.
runtime::Variant GetStartEndHour(int32_t lFirsHr, int32_t lLastHr, int32_t lFirstSec, int32_t lLastSec,
                                 int32_t& BeginHour, int32_t& EndingHour, bool UseBusyhourTimeSlices);

// The oldest and newest VQ_AVAILABLE_DATA.TimeStamp: the zero date for no
// data; 1 January 1995 and now when the query fails.
runtime::Date GetRecordOldestDate();
runtime::Date GetRecordLatestDate();
// "" for no such version or a failed query.
std::string GetModuleVersionName(int32_t ordModule, int32_t ordVersion);
// Asked every time; 15 when the query fails. GDBUtil keeps it.
int32_t QueryModuleNameMaxLength();

}  // namespace storekit::MDBUtil
