#include "fetchwork/output.hpp"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "spreadsheet/remote.hpp"
#include "toolbase/macro_workbooks.hpp"
#include "webfetchwork/kept_statuses.hpp"

namespace fetchwork {

namespace {

std::string Hex(const char* prefix, unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(prefix);
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
  return out;
}

// How AppendShown writes line ends and backslashes.
enum class Shown {
  kEscaped,  // CR and LF as "\r" and "\n", a backslash doubled
  kListed,   // line breaks and the blanks around them as one blank, a backslash doubled
  kOneLine,  // each line end (CR LF, LF or CR) as "\n", a backslash as it is
};

bool LineEnd(char c) { return c == '\r' || c == '\n'; }

// Appends `text` with every character a terminal would act on (C0 and C1
// controls, DEL, bytes that are no UTF-8) written as an escape, line ends
// and backslashes as `shown` says.
void AppendShown(std::string& out, std::string_view text, Shown shown) {
  const bool doubled = shown != Shown::kOneLine;
  const size_t first = out.size();
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\\' && doubled) {
      out += "\\\\";
      ++i;
      continue;
    }
    if (byte >= 0x20 && byte < 0x7F) {
      // A run of printable bytes goes in at once: most text is nothing else.
      size_t end = i + 1;
      while (end < text.size() && text[end] >= 0x20 && text[end] < 0x7F && (!doubled || text[end] != '\\')) ++end;
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    if (shown == Shown::kListed && LineEnd(text[i])) {
      // The blanks before it, the breaks and the blanks after: one blank
      // between words, nothing at either end.
      while (out.size() > first && out.back() == ' ') out.pop_back();
      while (i < text.size() && (text[i] == ' ' || LineEnd(text[i]))) ++i;
      if (out.size() > first && i < text.size()) out += ' ';
      continue;
    }
    if (shown == Shown::kOneLine && LineEnd(text[i])) {
      i += byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
      out += "\\n";
      continue;
    }
    if (byte < 0x80) {
      switch (byte) {
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += Hex("\\x", byte, 2);
      }
      ++i;
      continue;
    }
    const size_t length = runtime::Utf8SequenceLength(text, i);
    if (length == 0) {
      out += Hex("\\x", byte, 2);
      ++i;
    } else if (byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      out += Hex("\\u", static_cast<unsigned char>(text[i + 1]), 4);
      i += 2;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
}

}  // namespace

std::string EscapeValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  AppendShown(out, value, Shown::kEscaped);
  return out;
}

std::string ListedValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  AppendShown(out, value, Shown::kListed);
  return out;
}

std::string QueryLine(std::string_view row, bool tsv) {
  std::string out;
  out.reserve(row.size());
  thread_local std::string field;
  for (size_t at = 0;;) {
    field.clear();
    for (; at < row.size() && row[at] != '|'; ++at) {
      if (row[at] == '\\' && at + 1 < row.size()) ++at;
      field += row[at];
    }
    if (tsv || field.find('|') == std::string::npos) {
      AppendShown(out, field, Shown::kListed);
    } else {
      // Where "|" parts the fields, one inside a value is escaped (the
      // backslash is written doubled already).
      for (const char c : ListedValue(field)) {
        if (c == '|') out += '\\';
        out += c;
      }
    }
    if (at >= row.size()) return out;
    out += tsv ? '\t' : '|';
    ++at;
  }
}

std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendShown(out, text, Shown::kOneLine);
  return out;
}

namespace {

std::string TextOf(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

}  // namespace

std::string PlainText(std::string_view text) {
  std::string out;
  AppendShown(out, runtime::ReportedDescription(text), Shown::kOneLine);
  return out;
}

namespace {

// The engine's words for a job it found finished.
constexpr std::string_view kJobEnded = "Download Complete";

// The engine's words for a workbook that is not there or did not open.
constexpr std::string_view kWorkbookNotFound = "Excel Workbook not found: ";

// True when the engine's description says a macro workbook is not there:
// only then does setup help. Any other workbook, a report that would not
// open, is told in the engine's words.
bool MacroWorkbookMissing(std::string_view description) {
  const size_t at = description.find(kWorkbookNotFound);
  if (at == std::string_view::npos) return false;
  std::string_view path = description.substr(at + kWorkbookNotFound.size());
  path = path.substr(0, path.find_first_of("\r\n"));
  if (path.ends_with('.')) path.remove_suffix(1);
  const size_t slash = path.find_last_of("/\\");
  const std::string name = runtime::UCase(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
  return std::ranges::any_of(toolbase::kMacroWorkbookNames,
                             [&](std::string_view macro) { return runtime::UCase(macro) == name; });
}

}  // namespace

std::string LinesIndented(std::string_view text) {
  std::string out;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (start > 0) out += "\n  ";
    AppendShown(out, text.substr(start, end - start), Shown::kOneLine);
    start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
  }
  return out;
}

namespace {

constexpr std::string_view kMacrosMissing =
    "The report macros are missing on this machine: run 'fetchwork setup' once, then download again.";

}  // namespace

std::string ErrorText(std::string_view description, std::string_view task) {
  // What to do instead of the engine's words, which are for --verbose.
  if (MacroWorkbookMissing(description)) return std::string(kMacrosMissing);
  std::string text = PlainText(WithoutErrorNumber(description));
  // An error of the task's names it, as the line it goes on does already.
  if (const std::string named = "Task " + OneLine(task) + ": "; !task.empty() && text.starts_with(named)) {
    text.erase(0, named.size());
  }
  return text;
}

std::string EventLine(const std::string& event, const nlohmann::json& args, bool verbose) {
  const auto arg = [&](size_t i) { return args.is_array() && i < args.size() ? TextOf(args[i]) : std::string(); };
  if (event == "CriticalError") {
    const std::string task = arg(2);
    const std::string where = task.empty() ? "" : " (task " + OneLine(task) + ")";
    // What to do comes first; the engine's words are for --verbose.
    const std::string macrosMissing = MacroWorkbookMissing(arg(1)) ? std::string(kMacrosMissing) : "";
    if (!verbose) return macrosMissing.empty() ? "Error" + where + ": " + PlainText(arg(1)) : macrosMissing;
    return (macrosMissing.empty() ? "" : macrosMissing + "\n") + OneLine(event) + ": " + OneLine(arg(0)) + where +
           ": " + LinesIndented(arg(1));
  }
  // A shown file is named by the command where the user can keep it (the
  // engine's copy is temporary); a job's end by the task lines.
  if (!verbose && event == "InformationalMsg") return arg(0) == kJobEnded ? "" : PlainText(arg(0));
  if (!verbose && event == "DisplayFile") return "";
  std::string fields;
  if (args.is_array()) {
    for (const auto& value : args) {
      fields += (fields.empty() ? "" : ", ") + (verbose ? LinesIndented(TextOf(value)) : PlainText(TextOf(value)));
    }
  }
  return OneLine(event) + ": " + fields;
}

namespace {

bool Digits(std::string_view text, size_t from, size_t count) {
  if (from + count > text.size()) return false;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

}  // namespace

std::string ListingDate(std::string_view text) {
  // "YYYY-MM-DD" and the time after a blank or a "T".
  std::string date;
  size_t timeAt = 0;
  if (Digits(text, 0, 2) && text.size() >= 10 && text[2] == '/' && Digits(text, 3, 2) && text[5] == '/' &&
      Digits(text, 6, 4)) {
    date = std::string(text.substr(6, 4)) + "-" + std::string(text.substr(0, 2)) + "-" + std::string(text.substr(3, 2));
    timeAt = 10;
  } else if (Digits(text, 0, 4) && text.size() >= 10 && (text[4] == '/' || text[4] == '-') && text[7] == text[4] &&
             Digits(text, 5, 2) && Digits(text, 8, 2)) {
    date = std::string(text.substr(0, 4)) + "-" + std::string(text.substr(5, 2)) + "-" + std::string(text.substr(8, 2));
    timeAt = 10;
  } else {
    return std::string(text);
  }
  if (timeAt == text.size()) return date;
  const std::string_view rest = text.substr(timeAt);
  const bool time = rest.size() == 9 && (rest[0] == ' ' || rest[0] == 'T') && Digits(rest, 1, 2) && rest[3] == ':' &&
                    Digits(rest, 4, 2) && rest[6] == ':' && Digits(rest, 7, 2);
  if (!time) return std::string(text);
  return date + " " + std::string(rest.substr(1));
}

std::optional<std::string> NearestName(std::string_view word, const std::vector<std::string>& names) {
  constexpr size_t kMostEdits = 2;
  std::optional<std::string> best;
  size_t bestEdits = kMostEdits + 1;
  for (const std::string& name : names) {
    // Edits, a swap of neighbours counting as one ("downlaod").
    std::vector<std::vector<size_t>> d(word.size() + 1, std::vector<size_t>(name.size() + 1));
    for (size_t i = 0; i <= word.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= name.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= word.size(); ++i) {
      for (size_t j = 1; j <= name.size(); ++j) {
        const size_t change = word[i - 1] == name[j - 1] ? 0 : 1;
        d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
        if (i > 1 && j > 1 && word[i - 1] == name[j - 2] && word[i - 2] == name[j - 1]) {
          d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
      }
    }
    const size_t edits = d[word.size()][name.size()];
    if (edits < bestEdits && edits < name.size()) {
      bestEdits = edits;
      best = name;
    }
  }
  return best;
}

std::string WithoutErrorNumber(std::string_view reason) {
  // "error N: " as the engine writes an error's reason.
  if (!reason.starts_with("error ")) return std::string(reason);
  const size_t colon = reason.find(": ");
  const std::string_view number = reason.substr(6, colon == std::string_view::npos ? 0 : colon - 6);
  if (number.empty() || number.find_first_not_of("-0123456789") != std::string_view::npos) return std::string(reason);
  return std::string(reason.substr(colon + 2));
}

namespace {

// Whether a run's reason says nothing beside a lost data server: the
// transport's words for a connection that went away or never answered, or
// the engine's words for a run that stopped without saying why.
bool SaysNoMoreThanALostServer(std::string_view why) {
  static constexpr std::string_view kNothingOwn[] = {
      "An unexpected error has occurred on the socket", "Query to server timed out",
      "Connection attempt to server timed out", "The requested connection has been refused by the remote host",
      "Server did not return <RESPONSE>", "Server response is empty", "the task's run returned False",
      "the task ended at status"};
  return std::any_of(std::begin(kNothingOwn), std::end(kNothingOwn),
                     [&](std::string_view words) { return why.find(words) != std::string_view::npos; });
}

// A failed mail's line: the mail server that could not be reached, and the
// setting that names it; else what the mail client said.
std::string MailFailure(const std::string& detail, const std::string& server) {
  static constexpr std::string_view kUnreached[] = {"Couldn't connect to server", "Failed to connect to",
                                                    "Could not resolve host", "Connection timed out",
                                                    "Timeout was reached"};
  const bool unreached = std::any_of(std::begin(kUnreached), std::end(kUnreached),
                                     [&](std::string_view words) { return detail.find(words) != std::string::npos; });
  if (!unreached || server.empty()) return "the mail was not sent" + (detail.empty() ? "" : ": " + detail);
  const size_t last = detail.rfind(": ");
  const std::string why = last == std::string::npos ? detail : detail.substr(last + 2);
  return "the mail server " + server + " could not be reached (" + why +
         "); check 'fetchwork setup --smtp-host/--smtp-port'";
}

}  // namespace

std::string UnansweredLine(const TaskEnd& end, const UnansweredStatus& status, bool verbose) {
  const bool ofJob = status.task == "NULL";
  const std::string row = ofJob ? "Job " + OneLine(end.job) : "Task " + OneLine(status.task);
  const bool done = !ofJob && status.message == "Done";
  // Only a run's "Done", a failure and a job's end are kept (and asked of
  // the user); another step's fate is the log's.
  const bool kept = status.became == "kept";
  const bool unknown = status.became == "unknown";
  if (ofJob && (kept || unknown)) {
    return row + (kept ? ": its end waits for the server"
                       : ": its end may not be on the server, and the engine could not keep it to write later");
  }
  const std::string named = done ? std::string("\"Done\"") : "its status \"" + PlainText(status.message) + "\"";
  // A write whose answer was lost while the server could not be asked may
  // have been taken: the engine looks before it writes again.
  const std::string whether = status.sent ? " may not be on the server yet" : " is not on the server yet";
  if (done && kept) {
    return row + ": \"Done\"" + whether + "; the engine writes it when the server answers (it tries for " +
           std::to_string(webfetchwork::kKeptStatusWait.count()) + " minutes, then at the next login)";
  }
  if (kept) return row + ": its failure" + whether + "; the engine writes it when the server answers";
  if (done && unknown) return row + ": \"Done\" may not be on the server, and the engine could not keep it to write later";
  if (done && status.became == "other") {
    return row + ": \"Done\" was not written: the server shows \"" + PlainText(status.shows) + "\" since";
  }
  if (!verbose) return "";
  if (status.became == "shown") return row + ": the answer to " + named + " was lost; the server shows it";
  if (status.became == "other") {
    return row + ": the answer to " + named + " was lost; the server shows \"" + PlainText(status.shows) + "\" since";
  }
  return row + ": " + named + (status.sent ? ": its answer was lost" : ": it did not reach the server") +
         "; the server may not show it";
}

std::string TaskEndLine(const TaskEnd& end, const TaskEndFacts& facts, bool verbose) {
  constexpr std::string_view kSent = "Sent";
  constexpr std::string_view kFailed = "Failed";
  const auto mailDetail = [&](std::string_view prefix) {
    std::string_view rest = std::string_view(end.mail).substr(prefix.size());
    if (rest.starts_with(":")) rest.remove_prefix(1);
    return PlainText(rest);
  };
  std::string files;
  for (const std::string& file : end.files) files += (files.empty() ? "" : ", ") + EscapeValue(file);

  std::string line = "Task " + OneLine(end.task);
  if (!end.Failed()) {
    line += " done: " + (files.empty() ? std::string("no file") : files);
  } else {
    // The run's own reason, as the engine tells it (its last status may be
    // a step it stopped at, not why), and a lost server besides, which is
    // the whole reason when the run failed of it; else the status text,
    // unless it is only the status word again.
    std::string why = ErrorText(end.reason, end.task);
    // A failed mail says why in its own words, and where to look.
    const bool mailFailed = end.mail.starts_with(kFailed);
    if (mailFailed && (why == "the mail was not sent" || why.starts_with("Mail failed"))) {
      why = MailFailure(mailDetail(kFailed), facts.mailServer);
    }
    if (!facts.serverLost.empty()) {
      why = why.empty() || SaysNoMoreThanALostServer(why) ? PlainText(facts.serverLost)
                                                      : why + "; " + PlainText(facts.serverLost);
    }
    if (why.empty() && end.message != end.word) why = PlainText(end.message);
    if (why.empty() && mailFailed) why = MailFailure(mailDetail(kFailed), facts.mailServer);
    line += " failed: " + (why.empty() ? std::string("no reason was given") : why);
    if (!files.empty()) line += " (saved: " + files + ")";
  }
  if (end.mail.starts_with(kSent)) {
    const std::string to = mailDetail(kSent);
    line += to.empty() ? " (mailed)" : " (mailed to " + to + ")";
  } else if (end.mail.empty() && !facts.notMailed.empty()) {
    line += " (not mailed: " + facts.notMailed + ")";
  } else if (!end.mail.empty() && !end.mail.starts_with(kFailed)) {
    line += " (mail: " + PlainText(end.mail) + ")";
  }
  if (!verbose) return line;

  line += "; status: " + OneLine(end.outcome);
  if (!end.word.empty() || !end.message.empty()) line += ": " + PlainText(end.word) + ": " + PlainText(end.message);
  if (!end.reason.empty()) line += " (" + PlainText(end.reason) + ")";
  // What the run said on the way, which its last status word would hide.
  std::vector<std::string> said;
  for (const auto& [word, message] : facts.statuses) {
    if (message.empty() || message == word || message == end.message) continue;
    if (std::find(said.begin(), said.end(), message) == said.end()) said.push_back(message);
  }
  for (size_t i = 0; i < said.size(); ++i) line += (i == 0 ? "; messages: " : " / ") + PlainText(said[i]);
  return line;
}

std::vector<std::pair<std::string, std::string>> RunStatuses(
    const std::vector<std::pair<std::string, std::string>>& history,
    const std::vector<std::pair<std::string, std::string>>& own) {
  if (own.empty()) return own;
  // The latest rows that hold the run's own statuses in their order, from
  // its first to its last; matched by message (the history's word is the
  // server's spelling). A later run that has begun meanwhile is left out.
  for (size_t from = history.size(); from-- > 0;) {
    size_t matched = 0;
    size_t to = from;
    for (; to < history.size() && matched < own.size(); ++to) {
      if (history[to].second == own[matched].second) ++matched;
      if (matched == 0) break;
    }
    if (matched == own.size()) {
      return {history.begin() + static_cast<std::ptrdiff_t>(from), history.begin() + static_cast<std::ptrdiff_t>(to)};
    }
  }
  return own;
}

std::vector<std::string> SplitRow(std::string_view row) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '|') {
      fields.emplace_back();
    } else if (row[i] == '\\' && i + 1 < row.size()) {
      ++i;
      fields.back() += row[i] == 'p' ? '|' : row[i];
    } else {
      fields.back() += row[i];
    }
  }
  return fields;
}

std::string EscapedColumn(std::string_view column) {
  // A backslash first, so the marker of a "|" cannot be mistaken for text.
  return "REPLACE(REPLACE(" + std::string(column) + ", '\\', '\\\\'), '|', '\\p')";
}

namespace {

using spreadsheet::remote::MacroDeadlineSetting;

std::string Seconds(std::chrono::seconds seconds) { return std::to_string(seconds.count()) + " s"; }

// A setting as the user gave it, quoted.
std::string SettingText(const std::optional<std::string>& setting) {
  return "\"" + EscapeValue(setting.value_or("")) + "\"";
}

}  // namespace

std::string EngineDeadlineLine(const std::optional<std::string>& setting) {
  using Kind = MacroDeadlineSetting::Kind;
  const MacroDeadlineSetting read = spreadsheet::remote::ReadMacroDeadline(setting);
  const std::string mayRun =
      "Report macros may run " + (read.deadline ? Seconds(*read.deadline) + " each" : "without a deadline");
  const std::string engines = "the engine's NERIMO_MACRO_DEADLINE when it started";
  switch (read.kind) {
    case Kind::kSeconds:
    case Kind::kZero: return mayRun + ": " + engines + ".";
    case Kind::kPastLongest:
      return mayRun + ": " + engines + ", " + SettingText(setting) + ", is past the longest deadline (" +
             Seconds(spreadsheet::remote::kLongestMacroDeadline) + ").";
    case Kind::kUnset: return mayRun + ", the default: NERIMO_MACRO_DEADLINE was unset when the engine started.";
    case Kind::kNotWholeNumber:
      return mayRun + ", the default: " + engines + ", " + SettingText(setting) + ", is not a whole number of seconds.";
  }
  return mayRun + ".";
}

std::string DeadlineKeptLine(const std::optional<std::string>& engine, const std::optional<std::string>& own) {
  using Kind = MacroDeadlineSetting::Kind;
  const MacroDeadlineSetting engines = spreadsheet::remote::ReadMacroDeadline(engine);
  const MacroDeadlineSetting owns = spreadsheet::remote::ReadMacroDeadline(own);
  if (engines.deadline == owns.deadline) return "";
  std::string ownText;
  switch (owns.kind) {
    case Kind::kSeconds: ownText = Seconds(*owns.deadline); break;
    case Kind::kZero:
    case Kind::kPastLongest: ownText = SettingText(own) + ": no deadline"; break;
    case Kind::kUnset: ownText = "unset: " + Seconds(*owns.deadline) + ", the default"; break;
    case Kind::kNotWholeNumber:
      ownText = SettingText(own) + ", not a whole number: " + Seconds(*owns.deadline) + ", the default";
      break;
  }
  return "The running engine keeps report macros " +
         (engines.deadline ? "to " + Seconds(*engines.deadline) + " each" : std::string("without a deadline")) +
         " until it next starts, not this command's NERIMO_MACRO_DEADLINE (" + ownText +
         "); it ends a few seconds after its last command when nothing is queued and its queue is not stopped.";
}

std::string JournalUnsavedLine(std::string_view path, std::string_view why, bool present) {
  const std::string where = OneLine(path);
  // Nothing there: the folder it goes in is what stands in the way.
  const std::string fix = present ? "remove or fix " + where
                                  : "make " + OneLine(std::filesystem::path(path).parent_path().string()) +
                                        " writable";
  return "The engine cannot save its journal of open runs (" + where + ": " + OneLine(why) +
         "): if it ends during a run, the run is not written back failed at the next login; " + fix + ".";
}

void PrintTable(std::FILE* out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows, bool tsv) {
  std::vector<std::vector<std::string>> lines{header};
  for (const auto& row : rows) {
    std::vector<std::string> escaped;
    for (const auto& value : row) escaped.push_back(ListedValue(value));
    lines.push_back(std::move(escaped));
  }
  std::vector<size_t> widths(header.size(), 0);
  for (const auto& line : lines) {
    for (size_t i = 0; i < line.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], line[i].size());
  }
  for (const auto& line : lines) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      if (i > 0) text += tsv ? "\t" : "  ";
      text += line[i];
      const bool last = i + 1 == line.size();
      if (!tsv && !last && i < widths.size()) text.append(widths[i] - line[i].size(), ' ');
    }
    std::fprintf(out, "%s\n", text.c_str());
  }
}

}  // namespace fetchwork
