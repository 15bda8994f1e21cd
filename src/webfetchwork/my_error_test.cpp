// The engine's numbered errors and their report text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/testing/errors.hpp"
#include "webfetchwork/local_errors.hpp"
#include "webfetchwork/my_error.hpp"

namespace webfetchwork {
namespace {

// Catches what RaiseLocalError throws so that a case can look at it as a value. The number 0 at
// the end is only reached after the failure is recorded, and no case expects it.
runtime::ComError Raised(int32_t index, std::string_view msg1, std::string_view msg2 = {}) {
  try {
    RaiseLocalError(index, "SaveTempFile", msg1, msg2);
  } catch (const runtime::ComError& error) {
    return error;
  }
  ADD_FAILURE() << "RaiseLocalError returned";
  return runtime::ComError(0, {}, {});
}

// The number follows the index even where the text falls back: 0 gives -2147221504 + 26000 =
// -2147195504 and 17 gives -2147195487, both with the text of 16.
TEST(LocalErrors, RaiseTheTableTextWithTheValuesInPlace) {
  const struct {
    int32_t index;
    std::string msg1;
    std::string msg2;
    int32_t number;
    std::string text;
  } cases[] = {
      {1, "12", "C:\\Reports\\Main.xls", -2147195503, "Task 12: Excel Workbook not found: C:\\Reports\\Main.xls."},
      {6, "x", "", -2147195498, "Cannot save Tempfile.  x: ."},
      // The first value's own marker is replaced; the table's stays.
      {6, "a%msg2b", "Z", -2147195498, "Cannot save Tempfile.  aZb: %msg2."},
      {8, "77", "", -2147195496,
       "Could not retrieve status information from REPORT_STATUS_V.\r\n  Refresh to see if task has been deleted: 77."},
      {12, "dataserver", "", -2147195492, "Connection Error: Could not connect to the Data Server dataserver"},
      {15, "m_DownloaderRef", "42", -2147195489, "Object Reference to m_DownloaderRef lost. Restart Downloader. Task: 42"},
      {16, "", "", -2147195488, "Unclassified error. Shouldn't happen."},
      {0, "", "", -2147195504, "Unclassified error. Shouldn't happen."},
      {17, "", "", -2147195487, "Unclassified error. Shouldn't happen."},
  };
  for (const auto& c : cases) {
    const runtime::ComError error = Raised(c.index, c.msg1, c.msg2);
    EXPECT_EQ(error.Number(), c.number) << c.index;
    EXPECT_EQ(error.Description(), c.text) << c.index;
    // The source is passed on as given, whatever the index.
    EXPECT_EQ(error.Source(), "SaveTempFile");
  }
  EXPECT_EQ(GetErrorMessage(5), "The Queue timer died unexpectedly.");
  // A negative index must be caught before it is turned into an array position.
  EXPECT_EQ(GetErrorMessage(-3), GetErrorMessage(16));
}

// 53 and 91 have neither bit of the object-error base, so their reports have no internal line. For
// -1 the line shows -1 + 2147221504 = 2147221503, and for 262144 it shows 262144 + 2147221504 =
// 2147483648, one more than a signed 32-bit number holds.
TEST(MyError, BuildErrorTextShowsTheObjectCodeOnlyForObjectErrors) {
  const struct {
    int32_t number;
    std::string description;
    std::string text;
  } cases[] = {
      {53, "File not found",
       "Error: 53 - File not found\r\nProject: Fetchwork\r\nModule: Global\r\nRoutine: SaveTempFile"},
      {-2147195503, "Task 12: ...",
       "Error: -2147195503 - Task 12: ...\r\nInternal Object Error: 26001\r\nProject: Fetchwork\r\n"
       "Module: Global\r\nRoutine: SaveTempFile"},
      {91, "", "Error: 91 - \r\nProject: Fetchwork\r\nModule: Global\r\nRoutine: SaveTempFile"},
      // Bit 18 alone: the difference leaves 32 bits and is shown whole.
      {262144, "x",
       "Error: 262144 - x\r\nInternal Object Error: 2147483648\r\nProject: Fetchwork\r\nModule: Global\r\n"
       "Routine: SaveTempFile"},
      {-1, "all bits",
       "Error: -1 - all bits\r\nInternal Object Error: 2147221503\r\nProject: Fetchwork\r\nModule: Global\r\n"
       "Routine: SaveTempFile"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildErrorText(runtime::ComError(c.number, "src", c.description), "Global", "SaveTempFile"), c.text)
        << c.number;
  }
}

TEST(MyError, ErrorInHandTurnsAnyExceptionIntoANumberedError) {
  // Runs the thrower and calls ErrorInHand inside the catch block, where its rethrow has an
  // exception to work on. The last return is reached only if the thrower returns.
  const auto inHand = [](auto&& thrower) {
    try {
      thrower();
    } catch (...) {
      return ErrorInHand();
    }
    return runtime::ComError(0, {}, {});
  };
  EXPECT_EQ(inHand([] { throw runtime::ComError(53, "s", "d"); }).Number(), 53);
  const runtime::ComError other = inHand([] { throw std::runtime_error("odd"); });
  EXPECT_EQ(other.Number(), runtime::errInvalidProcedureCall);
  EXPECT_EQ(other.Description(), "odd");
  // An int is no std::exception, so it reaches the last handler of ErrorInHand and gets the same
  // number as the runtime_error above.
  const runtime::ComError foreign = inHand([] { throw 42; });
  EXPECT_EQ(foreign.Number(), runtime::errInvalidProcedureCall) << "a foreign exception stays in the handler";
}

}  // namespace
}  // namespace webfetchwork
