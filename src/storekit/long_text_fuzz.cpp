// Arbitrary texts, delimiters and chunk sizes through the long-text row
// planner in both modes. Input: byte 0 the chunk size (0 means unknown),
// byte 1 the delimiter's length (0 to 3), then the delimiter, then the text.
// No row may be longer than the chunk size, ordinals run from 1 without a
// gap, and the rows join back to the text (line mode: each row followed by
// the delimiter, which adds one final delimiter unless the text ended in
// one). A refusal must be error 5 and, in line mode, have a reason.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"
#include "storekit/long_text_rows.hpp"

namespace {

using storekit::LongTextPlan;

void Check(bool condition, const std::string& what) {
  if (!condition) throw std::logic_error(what);
}

void CheckPlan(const LongTextPlan& plan, std::string_view text, bool lines, std::string_view delimiter,
               int32_t chunkSize) {
  Check(!plan.rows.empty(), "no rows");
  std::string joined;
  for (size_t i = 0; i < plan.rows.size(); ++i) {
    const auto& row = plan.rows[i];
    Check(row.ordinal == static_cast<int32_t>(i + 1), "ordinals with a gap");
    Check(row.data.size() <= static_cast<size_t>(chunkSize), "a row longer than the chunk size");
    joined += row.data;
    if (lines) joined += delimiter;
  }
  if (!lines) {
    Check(joined == text, "the chunks do not join back to the text");
    Check(plan.bulk == (plan.rows.size() > static_cast<size_t>(storekit::kMostSingleInserts)), "wrong road");
    return;
  }
  const std::string withFinal = std::string(text) + std::string(delimiter);
  const bool endsWithDelimiter = !text.empty() && !delimiter.empty() && text.ends_with(delimiter);
  Check(joined == withFinal || (endsWithDelimiter && joined == text), "the lines do not join back to the text");
}

size_t LongestLine(std::string_view text, std::string_view delimiter) {
  if (delimiter.empty()) return text.size();
  size_t longest = 0;
  for (size_t start = 0;;) {
    const size_t end = text.find(delimiter, start);
    longest = std::max(longest, (end == std::string_view::npos ? text.size() : end) - start);
    if (end == std::string_view::npos) return longest;
    start = end + delimiter.size();
  }
}

}  // namespace

NERIMO_FUZZ_TARGET(long_text)(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t chunkSize = data[0];
  const size_t delimiterLength = data[1] % 4;
  if (size < 2 + delimiterLength) return 0;
  const std::string_view delimiter(reinterpret_cast<const char*>(data + 2), delimiterLength);
  const std::string_view text(reinterpret_cast<const char*>(data + 2 + delimiterLength), size - 2 - delimiterLength);
  for (const bool lines : {false, true}) {
    try {
      CheckPlan(storekit::PlanLongTextRows(text, lines, delimiter, chunkSize), text, lines, delimiter, chunkSize);
    } catch (const runtime::ComError& e) {
      Check(e.Number() == runtime::errInvalidProcedureCall, "refused with another number");
      Check(chunkSize == 0 || lines, "a chunked text refused");
      if (chunkSize > 0) Check(LongestLine(text, delimiter) > static_cast<size_t>(chunkSize), "no line too long");
    }
  }
  return 0;
}
