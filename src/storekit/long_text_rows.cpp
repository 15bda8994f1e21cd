/*
 * Plans the rows of a long text in one pass from front to back, without touching a database.
 * PlanLongTextRows first settles the bad chunk size and the empty text, then either cuts by size
 * with ChunkLength or cuts at delimiters. Both loops number rows from 1 and must move `start`
 * forward on each pass to end.
 */
#include "storekit/long_text_rows.hpp"

#include <string>

#include "runtime/com_error.hpp"

namespace storekit {

namespace {

// True for bytes of the form 10xxxxxx: 0xA9 gives 0x80, while the letter 'c' (0x63) gives 0x40.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the next chunk from `start`: chunkSize, shortened so that a
// UTF-8 sequence is not split (unless the chunk would be left empty).
size_t ChunkLength(std::string_view text, size_t start, size_t chunkSize) {
  // This return also guards the loop below: past it, text[start + chunkSize] exists.
  if (text.size() - start <= chunkSize) return text.size() - start;
  size_t length = chunkSize;
  while (length > 0 && IsContinuationByte(text[start + length])) --length;
  // Falling back to the full size keeps the caller's loop moving. With size 2 and a 3-byte
  // character, length drops from 2 to 0, so 2 is returned.
  return length == 0 ? chunkSize : length;
}

}  // namespace

LongTextPlan PlanLongTextRows(std::string_view text, bool fUseRowAsLine, std::string_view sRowDelimiter,
                              int32_t chunkSize, std::string_view sSource) {
  if (chunkSize <= 0) {
    runtime::RaisePlatformError(runtime::errInvalidProcedureCall, std::string(sSource),
                                "The length of PM_StringTable.StringData is unknown");
  }
  // Converted only after the check above, as a negative value would become a huge limit.
  const size_t limit = static_cast<size_t>(chunkSize);
  LongTextPlan plan;
  if (text.empty()) {
    plan.rows.push_back({1, {}});
    return plan;
  }
  int32_t ordinal = 1;
  if (!fUseRowAsLine) {
    for (size_t start = 0; start < text.size(); ++ordinal) {
      const size_t length = ChunkLength(text, start, limit);
      plan.rows.push_back({ordinal, std::string(text.substr(start, length))});
      start += length;
    }
    plan.bulk = plan.rows.size() > static_cast<size_t>(kMostSingleInserts);
    return plan;
  }
  plan.bulk = true;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = sRowDelimiter.empty() ? std::string_view::npos : text.find(sRowDelimiter, start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    if (end - start > limit) {
      runtime::RaisePlatformError(runtime::errInvalidProcedureCall, std::string(sSource),
                                  "Line " + std::to_string(ordinal) + " is longer than " +
                                      std::to_string(chunkSize) + " characters");
    }
    plan.rows.push_back({ordinal, std::string(text.substr(start, end - start))});
    ++ordinal;
    // After the last line, start equals text.size() and the loop ends.
    start = last ? end : end + sRowDelimiter.size();
  }
  return plan;
}

}  // namespace storekit
