// The status views' rows, free queries and the engine's queue.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fetchwork/commands.hpp"
#include "fetchwork/output.hpp"

namespace fetchwork {

namespace {

// SQL text literal.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  // Each single quote is doubled so that it stays inside the literal: O'Brien becomes 'O''Brien'.
  // Nothing else is escaped, and empty text gives ''.
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Both sides are lowered by the server, so "done" also finds "Done". The word must match in full;
// there are no wildcards.
std::string StatusFilter(const std::string& word) {
  return "LOWER(STATUS_WORD) = LOWER(" + Quoted(word) + ")";
}

// Rows whose `dateColumns` are shown in the one date form of the listings;
// no row is told on standard error as "no `what` match".
void PrintListing(const std::vector<std::string>& header, const std::vector<std::string>& rows,
                  const std::vector<size_t>& dateColumns, bool tsv, const std::string& what = "") {
  std::vector<std::vector<std::string>> split;
  for (const std::string& row : rows) {
    std::vector<std::string> fields = SplitRow(row);
    for (const size_t column : dateColumns) {
      // A row with fewer fields than a date column's index keeps what it has instead of being read
      // past its end.
      if (column < fields.size()) fields[column] = ListingDate(fields[column]);
    }
    split.push_back(std::move(fields));
  }
  PrintTable(stdout, header, split, tsv);
  // The header is printed even when there are no rows; the note is added only when the caller
  // named what was listed.
  if (rows.empty() && !what.empty()) {
    // Standard output may be buffered and standard error is not, so without the flush the note
    // could appear ahead of the header.
    std::fflush(stdout);
    std::fprintf(stderr, "no %s match\n", what.c_str());
  }
}

}  // namespace

// No date columns and no name for the rows: fields keep their dates as they came, and an empty
// result gets no note.
void PrintRows(const std::vector<std::string>& header, const std::vector<std::string>& rows, bool tsv) {
  PrintListing(header, rows, {}, tsv);
}

// Returns only if the view has a row for the target's id; otherwise NotKnown throws, so callers
// need no result to check.
void RequireKnown(Engine& engine, const Target& target) {
  const std::string sql = target.task ? "SELECT TASK_ID FROM REPORT_STATUS_V WHERE TASK_ID = " + target.Id()
                                      : "SELECT JOB_ID FROM REPORT_GROUP_STATUS_V WHERE JOB_ID = " + target.Id();
  if (engine.Query(sql).empty()) NotKnown(target);
}

void NotKnown(const Target& target) {
  throw Failure(kExitFailed, target.Name() + " was not found; 'fetchwork " + (target.task ? "tasks" : "jobs") +
                                 "' lists the " + (target.task ? "tasks" : "jobs") + " there are");
}

int Jobs(const LoginOptions& o, const std::string& status) {
  Command command(o);
  Engine& engine = command.LogIn();
  std::string sql = "SELECT JOB_ID, " + EscapedColumn("STATUS_WORD") + ", " + EscapedColumn("GROUP_NAME") + ", " +
                    EscapedColumn("OWNER") + ", " + EscapedColumn("SCHEDULE_NAME") + ", JOB_SCHEDULED_START, " +
                    EscapedColumn("STATUS_MESSAGE") + " FROM REPORT_GROUP_STATUS_V";
  if (!status.empty()) sql += " WHERE " + StatusFilter(status);
  sql += " ORDER BY JOB_ID";
  // The header follows the order of the SELECT, and 5 is START counted from 0. A column added or
  // moved has to change in all three places.
  PrintListing({"JOB", "STATUS", "GROUP", "OWNER", "SCHEDULE", "START", "MESSAGE"}, engine.Query(sql), {5}, o.tsv,
               "jobs");
  return command.Outcome();
}

int Tasks(const LoginOptions& o, std::optional<int32_t> job, const std::string& status) {
  Command command(o);
  Engine& engine = command.LogIn();
  std::string sql = "SELECT TASK_ID, JOB_ID, " + EscapedColumn("STATUS_WORD") + ", " + EscapedColumn("REPORT_TYPE") +
                    ", " + EscapedColumn("REPORT_NAME") + ", TASK_STARTED, TASK_ENDED, " +
                    EscapedColumn("STATUS_MESSAGE") + " FROM REPORT_STATUS_V";
  std::vector<std::string> conditions;
  if (job) conditions.push_back("JOB_ID = " + std::to_string(*job));
  if (!status.empty()) conditions.push_back(StatusFilter(status));
  // The first condition opens the clause and later ones extend it: job 5 with a status gives "
  // WHERE JOB_ID = 5 AND LOWER(...", and no conditions leave the query unfiltered.
  for (size_t i = 0; i < conditions.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
  sql += " ORDER BY TASK_ID";
  PrintListing({"TASK", "JOB", "STATUS", "TYPE", "REPORT", "STARTED", "ENDED", "MESSAGE"}, engine.Query(sql), {5, 6},
               o.tsv, "tasks");
  return command.Outcome();
}

int Query(const LoginOptions& o, const std::string& sql) {
  // A long answer's rows went out 4 KiB a write; a terminal keeps its lines.
  // The C library would size a buffer of its own by the file, not by this.
  static char buffer[1 << 16];
  // This has to come before the first output to the stream. The buffer is static because the
  // stream still uses it after this function returns, up to the flush at exit.
  if (::isatty(STDOUT_FILENO) == 0) std::setvbuf(stdout, buffer, _IOFBF, sizeof(buffer));
  Command command(o);
  Engine& engine = command.LogIn();
  engine.EachRow(
      sql, [&o](std::string_view row) { std::printf("%s\n", QueryLine(row, o.tsv).c_str()); }, true);
  return command.Outcome();
}

int Queue(const LoginOptions& o, bool clear) {
  Command command(o);
  Engine& engine = command.LogIn();
  const Json count = engine.Downloader("QueueCount");
  // A string id is printed bare, since dump() would put it in JSON quotes; a number goes through
  // dump().
  for (const Json& id : engine.Downloader("TaskIds")) {
    std::printf("%s\n", id.is_string() ? id.get<std::string>().c_str() : id.dump().c_str());
  }
  // The count goes to standard error, leaving only ids on standard output for a script to read.
  std::fprintf(stderr, "%s task(s) queued\n", count.dump().c_str());
  // Clearing comes last, so the ids and count above are those from before it.
  if (clear) {
    engine.Downloader("ClearQueue");
    std::fprintf(stderr, "The queue was cleared.\n");
  }
  return command.Outcome();
}

}  // namespace fetchwork
