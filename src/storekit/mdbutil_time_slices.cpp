/*
 * Converts between picked time slices of a day and seconds of that day, and reads a few facts
 * about stored data. The slice functions take the day's count from GUtility, find the first run of
 * picked slices, and express it as slice numbers or as seconds, which GetStartEndHour turns back.
 * The query functions share one pattern: run the query, use a fallback if it failed, otherwise
 * read one field and close the recordset.
 */
#include "storekit/mdbutil_time_slices.hpp"

#include <algorithm>
#include <chrono>
#include <string>

#include "askwire/cxml_query.hpp"
#include "noticedesk/gmsghandler.hpp"
#include "runtime/clock.hpp"
#include "runtime/com_error.hpp"
#include "storekit/mdbutil_literals.hpp"
#include "storekit/mdbutil_queries.hpp"
#include "toolbase/cboolean_array.hpp"
#include "toolbase/gutility.hpp"

namespace storekit::MDBUtil {

namespace {

using noticedesk::GMsgHandler;
using runtime::Variant;

int32_t Slices(bool fBusy) { return toolbase::GUtility.MaxTimeSlices(fBusy); }

// The first picked slice from `start` to `slices`, or 0.
int32_t FirstPicked(int32_t start, int32_t slices, const toolbase::CBooleanArray& afHrs) {
  // A start below the array's lower bound is raised to it. Slices count from 1, which leaves 0
  // free to mean none.
  for (int32_t n = std::max(start, afHrs.Base()); n <= slices; ++n) {
    if (afHrs.Value(n)) return n;
  }
  return 0;
}

// The last slice of the run of picked slices that starts at n.
int32_t EndOfRun(int32_t n, int32_t slices, const toolbase::CBooleanArray& afHrs) {
  while (n < slices && afHrs.Value(n + 1)) ++n;
  return n;
}

// The fallback serves only a failed query; an empty table still yields a row, whose Null becomes
// the zero date.
runtime::Date DataDate(const char* sql, runtime::Date fallback) {
  const auto query = ExecuteQuery(sql, true, {}, 0, {}, {}, 60);
  if (!query) return fallback;
  const runtime::Date date = CVDateTime(query->Fields()->Item("TimeStamp")->Value());
  query->CloseRecset();
  return date;
}

// A value read before the recordset is closed, converted after.
Variant FieldThenClose(askwire::CXML_Query& query, const char* field) {
  // The caller's conversion raises on Null, and by then the recordset is already closed.
  const Variant value = query.Fields()->Item(field)->Value();
  query.CloseRecset();
  return value;
}

}  // namespace

int32_t GetTimeSliceSecondsValue(bool UseBusyhourTimeSlices) {
  switch (const int32_t slices = Slices(UseBusyhourTimeSlices)) {
    // Only listed counts have a length: 96 gives 900, while 100 gives 0 although it divides 86400
    // evenly.
    case 24: case 48: case 72: case 96: case 120: case 144:
    case 240: case 288: case 360: case 480: case 720: case 1440:
      return 86400 / slices;
    default:
      return 0;
  }
}

void GetSelRange(int32_t lStartNo, int32_t& lFirstHr, int32_t& lLastHr, const toolbase::CBooleanArray& afHrs,
                 bool UseBusyhourTimeSlices) {
  lFirstHr = 0;
  lLastHr = 0;
  const int32_t slices = Slices(UseBusyhourTimeSlices);
  const int32_t n = FirstPicked(lStartNo, slices, afHrs);
  if (n == 0) return;
  lFirstHr = n;
  // With slices 3, 4, 5 and 9 picked, a start of 1 gives 3 and 5; a start of 6 gives 9 and 9.
  lLastHr = EndOfRun(n, slices, afHrs);
}

void GetSecondsRange(int32_t iStart, int32_t& lFirstSec, int32_t& lLastSec, const toolbase::CBooleanArray& afHrs,
                     bool UseBusyhourTimeSlices) {
  lFirstSec = 0;
  lLastSec = 0;
  const int32_t slices = Slices(UseBusyhourTimeSlices);
  const int32_t length = GetTimeSliceSecondsValue(UseBusyhourTimeSlices);
  const int32_t n = FirstPicked(iStart, slices, afHrs);
  if (n == 0) {
    lLastSec = length - 1;
  } else if (n < slices) {
    // With 96 slices and 3 to 5 picked, this gives 2 * 900 = 1800 to 5 * 900 - 1 = 4499.
    lFirstSec = (n - 1) * length;
    lLastSec = EndOfRun(n, slices, afHrs) * length - 1;
  } else {
    // Reached only when the run starts at the last slice: 85500 to 86400 for 96 slices. A run that
    // starts earlier and reaches the last slice ends at 86399.
    lFirstSec = (slices - 1) * length;
    lLastSec = slices * length;
  }
}

Variant GetStartEndHour(int32_t, int32_t, int32_t lFirstSec, int32_t lLastSec, int32_t& BeginHour,
                        int32_t& EndingHour, bool UseBusyhourTimeSlices) {
  const int32_t length = GetTimeSliceSecondsValue(UseBusyhourTimeSlices);
  try {
    // The first slice alone, which is also what GetSecondsRange gives when none is picked.
    if (lLastSec == length - 1 && lFirstSec == 0) {
      BeginHour = 1;
      EndingHour = 1;
      return {};
    }
    const auto quotient = [length](int32_t seconds) {
      // Division in floating point would give infinity and no error, so the error is raised by
      // hand.
      if (length == 0) runtime::RaisePlatformError(runtime::errDivisionByZero);
      return static_cast<double>(seconds) / length;
    };
    // Rounding absorbs the missing last second: 1800 / 900 + 1 is 3, and 4499 / 900 is about
    // 4.999, so 5.
    const int32_t begin = lFirstSec == 0 ? 1 : runtime::CLng(Variant(quotient(lFirstSec) + 1));
    const int32_t end = lLastSec == 0 ? 0 : runtime::CLng(Variant(quotient(lLastSec)));
    // Assigned only after both conversions succeed, so a failure changes neither output.
    BeginHour = begin;
    EndingHour = end;
  } catch (const runtime::ComError& e) {
    GMsgHandler.ShowMsgBox(e.Description() + " - " + std::to_string(e.Number()), noticedesk::msghOKOnly);
  }
  return {};
}

runtime::Date GetRecordOldestDate() {
  return DataDate("Select Min(TimeStamp) as TimeStamp From VQ_AVAILABLE_DATA", runtime::DateSerial(1995, 1, 1));
}

runtime::Date GetRecordLatestDate() {
  // Taken before the query runs, in whole seconds.
  const auto utc = runtime::DefaultClock().WallNow().Utc.time_since_epoch();
  return DataDate("Select Max(TimeStamp) as TimeStamp From VQ_AVAILABLE_DATA",
                  runtime::Now(std::chrono::duration_cast<std::chrono::seconds>(utc).count()));
}

std::string GetModuleVersionName(int32_t ordModule, int32_t ordVersion) {
  const auto query = ExecuteQuery("Select Version_Name From EA_Module_Version Where Module_ID = " +
                                      std::to_string(ordModule) + " and Version_ID = " + std::to_string(ordVersion),
                                  true, {}, 0, {}, {}, 60);
  if (!query) return {};
  return runtime::CStr(FieldThenClose(*query, "Version_Name"));
}

int32_t QueryModuleNameMaxLength() {
  const auto query = ExecuteQuery("Select max(length(Module_Name)) as ModuleNameLength from EA_module", false, {}, 0,
                                  {}, {}, 60);
  if (!query) return 15;
  // An empty table makes max() Null, which raises here; the 15 covers only a failed query.
  return runtime::CLng(FieldThenClose(*query, "ModuleNameLength"));
}

}  // namespace storekit::MDBUtil
