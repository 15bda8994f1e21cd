/*
 * Prepares a request for the sent-data log by replacing the values of Password and RemotePassword
 * attributes. The request is searched as plain text, not parsed as XML: MaskPasswords looks for
 * the name, an equals sign and a quoted value, and copies the rest unchanged.
 */
#include "markupworks/internal/sent_data_log.hpp"

#include <algorithm>

#include "noticedesk/gmsghandler.hpp"

namespace markupworks::SentDataLog {

namespace {

constexpr std::string_view kPassword = "Password";
constexpr std::string_view kRemote = "Remote";
// Stands for a value of whatever length, an empty one included, so the log does not show how long
// it was.
constexpr std::string_view kMask = "*****";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// True when the name ending at `end` (exclusive) that starts at `start` stands
// alone: the text before it is a blank.
bool StartsAName(std::string_view text, size_t start) { return start > 0 && IsBlank(text[start - 1]); }

bool IsPasswordAttribute(std::string_view text, size_t at) {
  if (StartsAName(text, at)) return true;
  // The size test comes first because at - kRemote.size() would wrap around for a match near the
  // start of the text.
  return at >= kRemote.size() && text.substr(at - kRemote.size(), kRemote.size()) == kRemote &&
         StartsAName(text, at - kRemote.size());
}

}  // namespace

std::string MaskPasswords(std::string_view request) {
  std::string masked;
  size_t copied = 0;
  for (size_t at = request.find(kPassword); at != std::string_view::npos; at = request.find(kPassword, at + 1)) {
    if (!IsPasswordAttribute(request, at)) continue;
    size_t next = at + kPassword.size();
    while (next < request.size() && IsBlank(request[next])) ++next;
    if (next == request.size() || request[next] != '=') continue;
    ++next;
    while (next < request.size() && IsBlank(request[next])) ++next;
    if (next == request.size() || (request[next] != '"' && request[next] != '\'')) continue;
    const size_t valueStart = next + 1;
    // Only the quote character that opened the value closes it. If it is missing, the value runs
    // to the end of the request and is masked whole.
    const size_t valueEnd = std::min(request.find(request[next], valueStart), request.size());
    masked.append(request.substr(copied, valueStart - copied));
    masked.append(kMask);
    // Points at the closing quote, which the next append then copies.
    copied = valueEnd;
    // The loop adds 1, so the search goes on behind the value and never looks inside it.
    at = valueEnd == request.size() ? valueEnd - 1 : valueEnd;
  }
  masked.append(request.substr(copied));
  return masked;
}

void LogSentRequest(std::string_view request) {
  // Asked first, so that no masked copy is built while logging is off.
  if (!noticedesk::GMsgHandler.EnableSentLogging()) return;
  noticedesk::GMsgHandler.LogSentData(MaskPasswords(request));
}

}  // namespace markupworks::SentDataLog
