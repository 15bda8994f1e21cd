/*
 * Turns an index and up to two values into a thrown runtime::ComError with a fixed text.
 * RaiseLocalError takes the template from GetErrorMessage, fills its placeholders one after the
 * other through ReplaceFirst and derives the number from the index as given. An index without a
 * text of its own therefore shares the last text but keeps its own number.
 */
#include "webfetchwork/local_errors.hpp"

#include <array>

#include "runtime/com_error.hpp"

namespace webfetchwork {

namespace {

constexpr int32_t kFirst = 1;
constexpr int32_t kUnclassified = 16;

// Filled on first use and kept for the thread's life.
const std::array<std::string, 16>& ErrorMessages() {
  // Position is the numbering: the text of index n is element n - 1, so an entry put in between
  // would shift the ones after it.
  static const std::array<std::string, 16> messages = {
      "Task %msg1: Excel Workbook not found: %msg2.",
      "Program Error: XML query returned error: %msg1.",
      "Task %msg1: Unable to create QUD folder structure: %msg2.",
      "Task %msg1: Cannot write QUD file %msg2. Check path and permissions.",
      "The Queue timer died unexpectedly.",
      "Cannot save Tempfile.  %msg1: %msg2.",
      "Could not retrieve status information from REPORT_GROUP_STATUS_V.\r\n"
      "  Refresh to see if job has been deleted: %msg1.",
      "Could not retrieve status information from REPORT_STATUS_V.\r\n"
      "  Refresh to see if task has been deleted: %msg1.",
      "Could not retrieve Logfile name from table TASK_FILENAME. %msg1.",
      "Task %msg1: Could not initiate download. \r\n"
      "     It is possible the Task no longer exists.\r\n"
      "           Try refreshing the view.",
      "Job %msg1: Could not initiate download.\r\n"
      "       It is possible the Job no longer exists.\r\n"
      "           Try refreshing the view.",
      "Connection Error: Could not connect to the Data Server %msg1",
      "Task %msg1: Query returned no rows.",
      "Task %msg1: Could not open recordset.",
      "Object Reference to %msg1 lost. Restart Downloader. Task: %msg2",
      "Unclassified error. Shouldn't happen.",
  };
  return messages;
}

// A text without the marker comes back unchanged, so a value the template has no place for is
// dropped.
std::string ReplaceFirst(std::string text, std::string_view marker, std::string_view value) {
  const size_t at = text.find(marker);
  if (at != std::string::npos) text.replace(at, marker.size(), value);
  return text;
}

}  // namespace

std::string GetErrorMessage(int32_t index) {
  // 16 also passes here and stays 16, so the subtraction below gives 0 to 15.
  if (index < kFirst || index >= kUnclassified) index = kUnclassified;
  return ErrorMessages()[static_cast<size_t>(index - kFirst)];
}

void RaiseLocalError(int32_t index, std::string_view source, std::string_view msg1, std::string_view msg2) {
  std::string text = ReplaceFirst(GetErrorMessage(index), "%msg1", msg1);
  text = ReplaceFirst(std::move(text), "%msg2", msg2);
  // Wraps like the original's Long arithmetic would not: an index far outside
  // the table still gives a number instead of an overflow.
  const auto number = static_cast<int32_t>(static_cast<uint32_t>(kObjectErrorBase) +
                                           static_cast<uint32_t>(kLocalErrorOffset) + static_cast<uint32_t>(index));
  // Index 1 gives -2147221504 + 26000 + 1 = -2147195503.
  throw runtime::ComError(number, std::string(source), std::move(text));
}

}  // namespace webfetchwork
