/*
 * Looks up error texts in fixed tables, raises errors with them and keeps the per-thread state in
 * function-level thread_local variables: the error handler, the connection object, and the
 * activity date with its freeze count. The two tables of error codes mark their arguments
 * differently: "%s" is filled in here by RaiseProcError, while "$1" goes as it stands to the
 * toolbase handler when MakeErrorHandler registers the texts. There is no locking because a thread
 * reaches only its own objects, so a freeze or a release on one thread changes nothing on another.
 */
#include "markupworks/mxmlproc.hpp"

#include <array>
#include <limits>
#include <utility>

#include "markupworks/cwinsockmgr.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "toolbase/cerror_handler.hpp"

namespace markupworks::MXMLProc {

namespace {

// Index = code; 0 is unused.
constexpr std::array<std::string_view, 35> kErrorTexts = {
    "",
    "Wrong XML Doctype: '%s'.",
    "Invalid element tag <%s> at top level of Dataset",
    "Not an XML <%s> element: Tag = '%s'",
    "XML <%s> element is Nothing",
    "XML <DATASET> has neither internal nor external schema",
    "Illegal XML value for (yes|no) attribute: '%s'.",
    "Can't coerce XML value to Variant",
    "Can't coerce XML value to Variant",
    "Class <DATAMEMBER> declaration has no name",
    "Class <DATAMEMBER> declaration '%s' has no datatype",
    "Class has two <DATAMEMBER> declarations named '%s'",
    "Object has a null ID",
    "Object ID='%s' does not belong to a class",
    "Object ID='%s' belongs to unknown class '%s'",
    "Object member has no name attribute",
    "Cannot determine the type of object member '%s'",
    "Member '%s' is not valid for object.",
    "Object has more than one member named '%s'",
    "Class '%s' not found in the current schema.",
    "Schema already has a name, can't rename.",
    "Value string has fewer than %s fields",
    "Velquor Server Error: \r\n'%s'",
    "Connection attempt to server timed out",
    "Query to server timed out",
    "File Decompression error: %s",
    "Server did not return <RESPONSE>",
    "Server response is empty",
    "",
    "Username/password was not found",
    "",
    "",
    "Attempt to write to socket while connection is pending data",
    "General socket error",
    "Unclassified error. Shouldn't happen.",
};

// The texts registered with the handler, in the order of registration.
constexpr std::pair<int32_t, std::string_view> kHandlerTexts[] = {
    {XMLProcNoSuchClass, "Class '$1' not found in the current schema."},
    {XMLProcGeneralServerError, "Velquor Server Error: \r\n'$1'"},
    {XMLProcConnectionTimeout, "Connection attempt to server timed out"},
    {XMLProcQueryTimeout, "Query to server timed out"},
    {XMLProcDecompressionError, "File Decompression error: $1"},
    {XMLProcLoginError, "Username/password was not found"},
    {XMLProcConnectionRefusedError, "The requested connection has been refused by the remote host."},
    {XMLProcInvalidDSHost, "Invalid host name."},
    {XMLProcReentrantError, "Attempt to write to socket while connection is pending data"},
    {XMLProcGeneralError, "An unexpected error has occurred on the socket"},
};

// WinsockErrorText scans this from the top and compares numbers, so entries need no order and may
// leave gaps, as at 10059.
constexpr std::pair<int32_t, std::string_view> kWinsockTexts[] = {
    {10022, "Invalid argument."},
    {10035, "Resource temporarily unavailable."},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Network dropped connection on reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send after socket shutdown."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10091, "Network subsystem is unavailable."},
    {10092, "WINSOCK.DLL version out of range."},
    {10093, "Successful WSAStartup() not yet performed."},
    {11001, "Host not found."},
    {11002, "Non-authoritative host not found."},
    {11003, "Non-recoverable error during Winsock database lookup."},
    {11004, "Valid name, no data record of requested type."},
};

// A code raised through the handler takes its text from kHandlerTexts; changing an entry of
// kErrorTexts does not change what the handler reports.
std::shared_ptr<toolbase::CErrorHandler> MakeErrorHandler() {
  auto handler = std::make_shared<toolbase::CErrorHandler>();
  handler->Project(kProject);
  for (const auto& [code, text] : kHandlerTexts) handler->RegisterError(code, text);
  return handler;
}

// The count is the number of freezes not yet undone. It stays between 0 and the int32_t maximum,
// and the date may change only while it is 0.
struct ActivityDate {
  runtime::Date date;
  int32_t freezeCount = 0;
};

ActivityDate& Activity() {
  thread_local ActivityDate activity;
  return activity;
}

// Hands out the slot itself, not a copy, so that WinsockMgr can fill it and ReleaseWinsockMgr can
// empty it. It is null before the first use and after a release.
std::shared_ptr<CWinsockMgr>& ThreadWinsockMgr() {
  thread_local std::shared_ptr<CWinsockMgr> manager;
  return manager;
}

}  // namespace

std::string_view ErrorText(int32_t code) {
  // The range check comes before the cast, since a negative code would turn into a huge index.
  // Code -1 and code 40 both give the last entry, while 30 is in range and gives its own empty
  // text.
  if (code < 1 || code >= XMLProcMaxErrors) return kErrorTexts[XMLProcMaxErrors];
  return kErrorTexts[static_cast<size_t>(code)];
}

void RaiseProcError(int32_t code, std::string_view source, std::string_view text, const runtime::Variant& argument) {
  // Code 28 has no text in the table, so a caller that passes none raises it with an empty
  // description.
  std::string description(text.empty() ? ErrorText(code) : text);
  // One argument fills all marks alike: code 3 with "A" becomes "Not an XML <A> element: Tag =
  // 'A'". A caller that needs different values has to pass a finished text.
  if (!argument.IsEmpty() && !argument.IsNull()) description = runtime::Replace(description, "%s", runtime::CStr(argument));
  // The number keeps the code as given even when the text fell back: code 40 is raised as 25040
  // with the text of 34.
  throw runtime::ComError(kProcErrorBase + code, std::string(source), std::move(description));
}

// The view points at a string literal, so it stays valid after the call.
std::string_view WinsockErrorText(int32_t code) {
  for (const auto& [number, text] : kWinsockTexts) {
    if (number == code) return text;
  }
  return {};
}

const std::shared_ptr<toolbase::CErrorHandler>& ErrorHandler() {
  thread_local const auto handler = MakeErrorHandler();
  return handler;
}

const std::shared_ptr<CWinsockMgr>& WinsockMgr() {
  auto& manager = ThreadWinsockMgr();
  // The returned reference is to the thread's slot, so it turns null once ReleaseWinsockMgr runs.
  // Code that must outlive a release needs its own copy of the shared_ptr.
  if (!manager) manager = std::make_shared<CWinsockMgr>();
  return manager;
}

// Drops only the slot's share of ownership; the object lives on while another shared_ptr holds it.
void ReleaseWinsockMgr() { ThreadWinsockMgr().reset(); }

void FreezeActivityDate(bool fState) {
  int32_t& count = Activity().freezeCount;
  if (!fState) {
    if (count > 0) --count;
    return;
  }
  // Checked before counting, because signed overflow is undefined. The count is left at its
  // maximum when the error is raised.
  if (count == std::numeric_limits<int32_t>::max()) {
    runtime::RaisePlatformError(runtime::errOverflow, "MXMLProc.FreezeActivityDate");
  }
  ++count;
}

runtime::Date GetLastActivityDate() { return Activity().date; }

void SetLastActivityDate(runtime::Date date) {
  // A date that arrives during a freeze is dropped, not kept for the last thaw.
  if (Activity().freezeCount == 0) Activity().date = date;
}

}  // namespace markupworks::MXMLProc
