// Time slices as one table over the slice counts, and the data dates and
// module facts against the stand-in.
#include "storekit/mdbutil_time_slices.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/date.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "storekit/gdbutil.hpp"
#include "storekit/test_support.hpp"
#include "toolbase/cboolean_array.hpp"
#include "toolbase/gutility.hpp"

namespace storekit {

namespace {

using runtime::testing::ErrorRaisedBy;
using runtime::testing::InFreshThread;
using testing::FixtureScript;
using testing::ScriptedBoxes;
using testing::SqlTexts;
using testing::StandIn;
using toolbase::GUtility;

// One row of the table: the slice count, the picked slice numbers counted from 1, the number the
// search starts at, then the six values that the three range calls must give.
struct SliceCase {
  int32_t slices;
  std::vector<int32_t> picked;
  int32_t start;
  int32_t firstHr, lastHr;
  int32_t firstSec, lastSec;
  int32_t beginHour, endingHour;
};

TEST(TimeSlices, RangesOverTheSliceCounts) {
  // With 24 slices one slice is 86400 / 24 = 3600 seconds, so slices 9 to 11 run from 8 * 3600 =
  // 28800 to 11 * 3600 - 1 = 39599. The day's last slice ends at 86400, not 86399. Starting at 4
  // with 2, 3, 7 and 8 picked skips the first run and finds 7 to 8. With nothing picked from the
  // start on, the slice numbers are 0 while the seconds are those of slice 1.
  const std::vector<SliceCase> cases = {
      {24, {9, 10, 11}, 1, 9, 11, 28800, 39599, 9, 11},
      {24, {24}, 1, 24, 24, 82800, 86400, 24, 24},
      {24, {1}, 1, 1, 1, 0, 3599, 1, 1},
      {24, {}, 1, 0, 0, 0, 3599, 1, 1},
      {24, {2, 3, 7, 8}, 4, 7, 8, 21600, 28799, 7, 8},
      {24, {2, 3, 7, 8}, 9, 0, 0, 0, 3599, 1, 1},
      {96, {5, 6}, 1, 5, 6, 3600, 5399, 5, 6},
      {96, {96}, 1, 96, 96, 85500, 86400, 96, 96},
      {1440, {1, 2, 3}, 1, 1, 3, 0, 179, 1, 3},
      {100, {3}, 1, 3, 3, 0, -1, 1, 1},
      {100, {100}, 1, 100, 100, 0, 0, 1, 0},
      {100, {}, 1, 0, 0, 0, -1, 1, 1},
  };
  for (const SliceCase& c : cases) {
    // Each row gets its own thread and its own ScriptedBoxes, so the check for no boxes at its end
    // covers that row alone.
    InFreshThread([&] {
      ScriptedBoxes boxes;
      GUtility.TimeSlices(std::to_string(c.slices));
      toolbase::CBooleanArray picked;
      picked.Count(c.slices);
      for (const int32_t n : c.picked) picked.Value(n, true);
      // -9 is no expected value in the table, so an argument that a call leaves unwritten shows up
      // as a mismatch.
      int32_t firstHr = -9, lastHr = -9, firstSec = -9, lastSec = -9, beginHour = -9, endingHour = -9;
      GDBUtil.GetSelRange(c.start, firstHr, lastHr, picked, false);
      GDBUtil.GetSecondsRange(c.start, firstSec, lastSec, picked, false);
      // Takes the seconds GetSecondsRange has just written and turns them back into slice numbers:
      // for 96 slices, 3600 to 5399 gives 5 to 6, not clock hours.
      EXPECT_TRUE(GDBUtil.GetStartEndHour(0, 0, firstSec, lastSec, beginHour, endingHour, false).IsEmpty());
      const std::vector<int32_t> got = {firstHr, lastHr, firstSec, lastSec, beginHour, endingHour};
      EXPECT_EQ(got, (std::vector<int32_t>{c.firstHr, c.lastHr, c.firstSec, c.lastSec, c.beginHour, c.endingHour}))
          << c.slices << " slices, first picked " << (c.picked.empty() ? 0 : c.picked[0]);
      // 24, 96 and 1440 slices give 3600, 900 and 60 seconds. 100 slices give 0, although 86400 /
      // 100 would be 864, which is why the seconds in those rows collapse to 0 and -1.
      EXPECT_EQ(GDBUtil.GetTimeSliceSecondsValue(false), c.slices == 100 ? 0 : 86400 / c.slices);
      EXPECT_TRUE(boxes.Shown().empty());
    });
  }
}

TEST(TimeSlices, BusyHourCountsAndTheDivisionBox) {
  InFreshThread([] {
    ScriptedBoxes boxes;
    GUtility.TimeSlices("96");
    // Until a busy-hour count is set, the busy-hour flag falls back on the plain count: 86400 / 96
    // = 900.
    EXPECT_EQ(GDBUtil.GetTimeSliceSecondsValue(true), 900) << "no busy-hour count set";
    GUtility.BusyHourTimeSlices("24");
    EXPECT_EQ(GDBUtil.GetTimeSliceSecondsValue(true), 3600);
    EXPECT_EQ(GDBUtil.GetTimeSliceSecondsValue(false), 900);
    toolbase::CBooleanArray picked;
    picked.Count(24);
    picked.Value(9, true);
    int32_t first = 0, last = 0;
    // The last argument selects the busy-hour count of 24, so slice 9 runs from 8 * 3600 = 28800
    // to 9 * 3600 - 1 = 32399. The plain count of 96 would give 7200 to 8099.
    GDBUtil.GetSecondsRange(1, first, last, picked, true);
    EXPECT_EQ(first, 28800);
    EXPECT_EQ(last, 32399);

    GUtility.TimeSlices("100");
    // 77 and 88 mark the output arguments: after the division error they must still hold what the
    // caller put in.
    int32_t beginHour = 77, endingHour = 88;
    GDBUtil.GetStartEndHour(0, 0, 900, 1799, beginHour, endingHour, false);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Division by zero - 11"});
    EXPECT_EQ(beginHour, 77);
    EXPECT_EQ(endingHour, 88);
  });
}

TEST(DataDates, DemoRowsEmptyAndMissingView) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    EXPECT_EQ(GDBUtil.GetRecordOldestDate(), runtime::DateSerial(2024, 3, 1));
    // The latest stamp keeps its time of day: the serial of 4 March plus 0.25 for six o'clock.
    EXPECT_EQ(GDBUtil.GetRecordLatestDate().Serial(),
              runtime::DateSerial(2024, 3, 4).Serial() + runtime::TimeSerial(6, 0, 0).Serial());
    EXPECT_EQ(SqlTexts(standIn.Requests()),
              (std::vector<std::string>{"Select Min(TimeStamp) as TimeStamp From VQ_AVAILABLE_DATA",
                                        "Select Max(TimeStamp) as TimeStamp From VQ_AVAILABLE_DATA"}));
    // Min and Max over no rows yield Null, which must come back as the default date without a box.
    // A missing view, below, is treated differently.
    GDBUtil.ExecuteRequest("DELETE FROM VQ_AVAILABLE_DATA");
    EXPECT_EQ(GDBUtil.GetRecordOldestDate(), runtime::Date());
    EXPECT_EQ(GDBUtil.GetRecordLatestDate(), runtime::Date());
    EXPECT_TRUE(boxes.Shown().empty());
  });
  InFreshThread([] {
    const FixtureScript fixture("DROP TABLE VQ_AVAILABLE_DATA;\n");
    StandIn standIn(fixture.Options());
    ScriptedBoxes boxes;
    // Each failed query shows one box and falls back to a fixed answer: 1 January 1995 for the
    // oldest date, the current time for the latest. The latter can only be checked against a lower
    // bound.
    EXPECT_EQ(GDBUtil.GetRecordOldestDate(), runtime::DateSerial(1995, 1, 1));
    EXPECT_GT(GDBUtil.GetRecordLatestDate(), runtime::DateSerial(2025, 1, 1)) << "now";
    // ASSERT rather than EXPECT, because the next line indexes the first text.
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_TRUE(boxes.Texts()[0].starts_with("Error ExecuteQuery:")) << boxes.Texts()[0];
  });
}

TEST(ModuleFacts, VersionNamesAndTheLongestModuleName) {
  InFreshThread([] {
    // A version row whose name is Null, to tell a missing row from a row without a name.
    const FixtureScript fixture("INSERT INTO EA_MODULE_VERSION VALUES (2, 5, NULL);\n");
    StandIn standIn(fixture.Options());
    ScriptedBoxes boxes;
    EXPECT_EQ(GDBUtil.GetModuleVersionName(1, 2), "Traffic 2.1");
    EXPECT_EQ(SqlTexts(standIn.Requests()).back(),
              "Select Version_Name From EA_Module_Version Where Module_ID = 1 and Version_ID = 2");
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(GDBUtil.GetModuleVersionName(9, 9), "");
    EXPECT_EQ(boxes.Shown().size(), 1u) << "no such version: ExecuteQuery's box";
    // The row exists here, so the query succeeds and the Null name raises an error, whereas the
    // absent version above gave an empty text and a box.
    EXPECT_EQ(ErrorRaisedBy([] { GDBUtil.GetModuleVersionName(2, 5); }).Number(), runtime::errInvalidUseOfNull);

    EXPECT_EQ(GDBUtil.ModuleNameMaxLength(), 19);
    // Emptying the journal first proves that the second call answers from the kept value and sends
    // no request.
    standIn.ClearRequests();
    EXPECT_EQ(GDBUtil.ModuleNameMaxLength(), 19);
    EXPECT_TRUE(standIn.Requests().empty());
  });
  InFreshThread([] {
    const FixtureScript fixture("DROP TABLE EA_MODULE_VERSION;\nDROP TABLE EA_MODULE;\n");
    StandIn standIn(fixture.Options());
    ScriptedBoxes boxes;
    EXPECT_EQ(GDBUtil.ModuleNameMaxLength(), 15);
    EXPECT_EQ(boxes.Shown().size(), 1u);
    standIn.ClearRequests();
    EXPECT_EQ(GDBUtil.ModuleNameMaxLength(), 15);
    EXPECT_TRUE(standIn.Requests().empty()) << "15 is kept like any other value";
    EXPECT_EQ(GDBUtil.GetModuleVersionName(1, 1), "");
  });
  InFreshThread([] {
    const FixtureScript fixture("DELETE FROM EA_MODULE_VERSION;\nDELETE FROM EA_MODULE;\n");
    StandIn standIn(fixture.Options());
    ScriptedBoxes boxes;
    // With the tables present but empty the call raises instead of falling back to 15, which is
    // kept for a query that fails.
    EXPECT_EQ(ErrorRaisedBy([] { GDBUtil.ModuleNameMaxLength(); }).Number(), runtime::errInvalidUseOfNull);
  });
}

}  // namespace
}  // namespace storekit
