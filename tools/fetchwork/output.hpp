// What the front end writes: one line per engine event on standard error,
// rows of the status views as a padded table or as tab-separated values,
// and values escaped so that every row stays one line.
#pragma once

#include <cstdio>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fetchwork/engine.hpp"

namespace fetchwork {

// TAB, CR, LF and backslash inside a value as "\t", "\r", "\n" and "\\";
// any other character a terminal would act on (a server's text may hold
// escape sequences) as "\xNN" (C0 controls, DEL, a byte that is no UTF-8)
// or "\u00NN" (C1 controls).
std::string EscapeValue(std::string_view value);

// A value of a listing (a row of a table, of --tsv or of `query`) as a user
// reads it: a line break (CR LF, LF or CR), with the breaks and blanks next
// to it, is one blank, or nothing at the value's start or end; everything
// else as EscapeValue shows it, so a TAB still cannot split a row.
std::string ListedValue(std::string_view value);

// A row of ClientQuery's answer with its fields apart ("|" between them, a
// "|" or backslash inside a value escaped by a backslash) as `query` prints
// it: each field as ListedValue shows it, joined with "|" and a "|" inside
// a value written "\|", or with `tsv` joined with TAB (a "|" as it is).
std::string QueryLine(std::string_view row, bool tsv);

// A text with each of its line ends (CR LF, LF or CR) shown as "\n", TAB as
// "\t" and the other controls as EscapeValue shows them.
std::string OneLine(std::string_view text);

// A text's lines, each shown as OneLine shows it, the further ones on lines
// of their own after two blanks; a line end at its end dropped.
std::string LinesIndented(std::string_view text);

// An error text for the user: its lines joined with blanks, without the
// "Error: N - " before it and the "Internal Object Error", "Project",
// "Module" and "Routine" lines after it; controls as OneLine shows them.
std::string PlainText(std::string_view text);

// The line (or lines) for an event of the downloader. Plain: a CriticalError
// is "Error (task ID): TEXT", an InformationalMsg its TEXT, texts as
// PlainText; a missing macro workbook says what to do instead; a
// DisplayFile and the job's bare "Download Complete" are "" (not told).
// `verbose`: the event's name, its fields whole and an error's number, each
// further line of a text on a line of its own, indented.
std::string EventLine(const std::string& event, const nlohmann::json& args, bool verbose = true);

// A date of the status views ("MM/DD/YYYY HH:MM:SS", "YYYY/MM/DD ...",
// "YYYY-MM-DD ...", "YYYY-MM-DDTHH:MM:SS") as "YYYY-MM-DD HH:MM:SS"; any
// other text as it is.
std::string ListingDate(std::string_view text);

// The one of `names` within two edits of `word` (the fewest first), if any.
std::optional<std::string> NearestName(std::string_view word, const std::vector<std::string>& names);

// The statuses of one run out of its task's status history (oldest first),
// given the statuses the engine told of the run (`own`, in order): the rows
// from the run's first own status to its last, so that other runs' are left
// out and the report macros' (written beside the engine's) stay in. `own`
// itself when the history does not hold the run.
std::vector<std::pair<std::string, std::string>> RunStatuses(
    const std::vector<std::pair<std::string, std::string>>& history,
    const std::vector<std::pair<std::string, std::string>>& own);

// Splits a row of the engine's query answer (fields joined with "|") whose
// text fields were escaped by EscapedColumn: "\|" is a "|" inside a field.
std::vector<std::string> SplitRow(std::string_view row);
// The SQL that selects `column` so that SplitRow can cut the row apart.
std::string EscapedColumn(std::string_view column);

// What a download found out of a task's end besides what the engine told.
struct TaskEndFacts {
  // The (word, message) pairs the run wrote, in order (for --verbose).
  std::vector<std::pair<std::string, std::string>> statuses;
  // Why the task's report was not mailed though its destination mails.
  std::string notMailed;
  // At a failed end, the data server that cannot be reached, and why
  // ("the data server H:P cannot be reached (WHY)").
  std::string serverLost;
  // The mail server of the settings ("H:P"), which a failed mail names.
  std::string mailServer{};
};

// `reason` without the "error N: " the engine puts before an error's
// description (the number is for --verbose).
std::string WithoutErrorNumber(std::string_view reason);

// An error's description (or a reason holding one) as a line of `task`
// tells it: what to do when it means the report macros are missing, else
// its words as PlainText shows them, without its number and without a
// "Task N: " naming `task` before them.
std::string ErrorText(std::string_view description, std::string_view task = {});

// A download's line for a task's end:
//   Task N done: PATHS|no file[ (MAIL)]
//   Task N failed: WHY[ (saved: PATHS)][ (MAIL)]
// WHY is the engine's reason for the run (the failure it wrote, the error
// it raised), then the lost data server when there is one (alone when the
// run failed of it), else the task's last status message; a failed mail
// as "the mail server H:P could not be reached (WHY); check ..." when it
// could not be reached, else "the mail was not sent: WHY". MAIL is "mailed to WHOM",
// "mailed", or "not mailed: " and why. `verbose` adds the outcome, the last
// status and the reason, and the other messages the run wrote, in order:
// "; status: OUTCOME: WORD: MESSAGE (REASON); messages: M1 / M2".
std::string TaskEndLine(const TaskEnd& end, const TaskEndFacts& facts, bool verbose);

// The line after a task's that says what became of a status of its run
// whose answer never came or that did not reach the data server: a "Done",
// a failure or a job's end that waits for the server, or that the server
// shows another status over; "" for what a user cannot act on (a step, an
// answer lost to a status the server shows), which the log tells and
// `verbose` adds.
std::string UnansweredLine(const TaskEnd& end, const UnansweredStatus& status, bool verbose);

// What `engine stop|start` says of the macro deadline the engine took from
// its NERIMO_MACRO_DEADLINE as it started (`setting`; nullopt: unset):
//   Report macros may run 600 s each: the engine's NERIMO_MACRO_DEADLINE when it started.
// and for no deadline, the default or a value not taken, which it names.
std::string EngineDeadlineLine(const std::optional<std::string>& setting);

// What a command says when its own NERIMO_MACRO_DEADLINE (`own`) would give
// the report macros another deadline than the running engine's (`engine`):
//   The running engine keeps report macros to 1800 s each until it next
//   starts, not this command's NERIMO_MACRO_DEADLINE (60 s); ...
// "" when both give the same.
std::string DeadlineKeptLine(const std::optional<std::string>& engine, const std::optional<std::string>& own);

// What a command says, once, when the engine tells that its journal of open
// runs cannot be saved at `path` (the system's `why`):
//   The engine cannot save its journal of open runs (PATH: WHY): if it ends
//   during a run, the run is not written back failed at the next login;
//   remove or fix PATH.
// When nothing is `present` at PATH, its folder is to be made writable.
std::string JournalUnsavedLine(std::string_view path, std::string_view why, bool present);

// Prints the header and rows, tab-separated (`tsv`) or padded to columns;
// every value goes through ListedValue.
void PrintTable(std::FILE* out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows, bool tsv);

}  // namespace fetchwork
