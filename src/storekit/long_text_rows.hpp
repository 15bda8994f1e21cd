// The rows a long text is stored in (PM_StringTable: Id, Ordinal,
// StringData), planned once for every way they are written:
//
//   const LongTextPlan plan = PlanLongTextRows(text, false, "\r\n", 2000);
//   for (const LongTextRow& row : plan.rows) ...   // row.data empty: NULL
//   if (plan.bulk) ...                             // one bulk request, else INSERTs
//
// Chunk mode cuts the text into pieces of at most chunkSize bytes, never
// inside a UTF-8 sequence (a piece may then be a few bytes shorter). Line
// mode stores one row per line, an empty line as NULL at its ordinal so the
// text loads back as it was saved, and nothing for the empty rest after a
// final delimiter; an empty delimiter makes the whole text one line. The
// empty text is the one row (1, NULL) in both modes.
//
// Refused with error 5, before anything reaches the server: a chunk size of
// 0 or less (the column length is unknown) and, in line mode, a line longer
// than the chunk size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace storekit {

struct LongTextRow {
  int32_t ordinal = 0;
  std::string data;  // empty: NULL

  bool operator==(const LongTextRow&) const = default;
};

struct LongTextPlan {
  std::vector<LongTextRow> rows;
  // More than ten chunks, or line mode with a text: one bulk request.
  bool bulk = false;
};

inline constexpr int32_t kMostSingleInserts = 10;

// sSource names the caller in a refusal.
LongTextPlan PlanLongTextRows(std::string_view text, bool fUseRowAsLine, std::string_view sRowDelimiter,
                              int32_t chunkSize, std::string_view sSource = "DBUtil.MDBString.PlanLongTextRows");

}  // namespace storekit
