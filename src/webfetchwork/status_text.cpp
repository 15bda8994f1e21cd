#include "webfetchwork/status_text.hpp"

#include <algorithm>

#include "runtime/com_error.hpp"
#include "runtime/text.hpp"

namespace webfetchwork {

namespace {

// The engine's and its macros' failure texts.
constexpr std::string_view kFailures[] = {
    "Download failed",          "Job Group download failed", "DL Excel failed",        "Map reports failed",
    "MapGraph function failed", "Failed to create task.",    "Excel processing failed", "Mail failed"};

// The failure text `message` begins with; empty when none.
std::string_view FailureText(std::string_view message) {
  for (const std::string_view failure : kFailures) {
    if (message.starts_with(failure)) return failure;
  }
  return {};
}

// One line whatever the text holds: a line break or tab reads as a blank.
std::string OneLine(std::string_view text) {
  std::string line;
  for (const char c : text) {
    const bool blank = c == '\r' || c == '\n' || c == '\t';
    if (!blank || (!line.empty() && line.back() != ' ')) line += blank ? ' ' : c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

bool IsFailureStatus(std::string_view message) {
  if (!FailureText(message).empty()) return true;
  // A raw data status reads "Failed" for each output that failed.
  return message.starts_with("Raw data: ") && message.find(": Failed") != std::string_view::npos;
}

bool FailureSaysWhy(std::string_view message) {
  if (!IsFailureStatus(message)) return false;
  const std::string_view rest = message.substr(FailureText(message).size());
  return rest.find_first_not_of(" \t\r\n.:") != std::string_view::npos;
}

std::string StatusReason(std::string_view why, size_t maxBytes) {
  // The run's own record puts "error N: " before a description, which may
  // be a whole error report.
  if (why.starts_with("error ")) {
    const size_t colon = why.find(": ");
    const std::string_view number = why.substr(6, colon == std::string_view::npos ? 0 : colon - 6);
    if (!number.empty() && number.find_first_not_of("-0123456789") == std::string_view::npos) {
      why.remove_prefix(colon + 2);
    }
  }
  // ReportedDescription joins the lines; a tab may be left inside one.
  const std::string reason = OneLine(runtime::ReportedDescription(why));
  if (reason.size() <= maxBytes) return reason;
  static constexpr std::string_view kCut = "\u2026";
  const size_t room = maxBytes > kCut.size() ? maxBytes - kCut.size() : 0;
  // The longest whole characters that fit; a byte that starts no
  // well-formed character counts alone.
  size_t fits = 0;
  while (fits < reason.size()) {
    const size_t length = std::max<size_t>(runtime::Utf8SequenceLength(reason, fits), 1);
    if (fits + length > room) break;
    fits += length;
  }
  // Back to the end of the last whole word; a word that could not fit even
  // alone (a long path) is cut between its characters instead.
  size_t cut = fits;
  if (reason[fits] != ' ') {
    const size_t blank = reason.rfind(' ', fits);
    const size_t start = blank == std::string::npos ? 0 : blank + 1;
    const size_t end = std::min(reason.find(' ', fits), reason.size());
    if (end - start <= room && blank != std::string::npos) cut = blank;
  }
  while (cut > 0 && reason[cut - 1] == ' ') --cut;
  if (maxBytes < kCut.size()) return reason.substr(0, cut);
  return reason.substr(0, cut) + std::string(kCut);
}

std::string RefusedTasksText(const std::vector<std::string>& refusals, std::string_view prefix) {
  constexpr size_t kStatusMessageBytes = 255;
  const size_t room = kStatusMessageBytes - std::min(prefix.size() + 2, kStatusMessageBytes);
  // One line whatever a reason holds (a report type from the server).
  std::vector<std::string> lines;
  for (const std::string& refusal : refusals) lines.push_back(OneLine(refusal));
  std::string all;
  for (const std::string& line : lines) all += (all.empty() ? "" : "; ") + line;
  if (all.size() <= room) return "(" + all + ")";
  // Too long whole: the tasks first, then their reasons as far as they go.
  std::string ids;
  std::string reasons;
  for (const std::string& line : lines) {
    const size_t colon = line.find(": ");
    ids += (ids.empty() ? "Tasks " : ", ") + line.substr(5, colon == std::string::npos ? colon : colon - 5);
    const std::string reason = colon == std::string::npos ? std::string() : line.substr(colon + 2);
    if (!reason.empty() && reasons.find(reason) == std::string::npos) {
      reasons += (reasons.empty() ? "" : "; ") + reason;
    }
  }
  ids = StatusReason(ids, room);
  if (ids.size() + 2 >= room || reasons.empty()) return "(" + ids + ")";
  return "(" + ids + ": " + StatusReason(reasons, room - ids.size() - 2) + ")";
}

}  // namespace webfetchwork
