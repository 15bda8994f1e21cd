/*
 * Answers, for a report task, whether its destination is mailed, and fetches the e-mail's subject,
 * message and recipients by SQL. ConnectDataServer is to be called first, since none of the
 * lookups calls it. GetData turns a task id into the e-mail id that GetEmailData and GetRecipients
 * take. These three let errors through under their own source name, while IsDestinationEmail turns
 * every failure into False. The login remembered for the thread is the only state kept here
 * between calls.
 */
#include "bookkit/mmail.hpp"

#include <memory>

#include "askwire/cxml_query.hpp"
#include "bookkit/cstatus.hpp"
#include "bookkit/mbookkit.hpp"
#include "bookkit/mrpt_utilities.hpp"
#include "markupworks/gxmlproc.hpp"
#include "noticedesk/gmsghandler.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "storekit/gdbutil.hpp"

namespace bookkit::MMail {

namespace {

// The context of the thread's last successful login. The password is not part of it, so a change
// of password alone does not cause a new login.
struct Login {
  bool done = false;
  std::string host;
  int32_t port = 0;
  std::string user;
};
thread_local Login tLogin;

std::shared_ptr<askwire::CXML_Query> Query(const std::string& sql) {
  return storekit::GDBUtil.ExecuteQuery(sql, false, "", 0, "", "", 60);
}

runtime::Variant Field(const askwire::CXML_Query& rows, std::string_view name) {
  return rows.Fields()->Item(name)->Value();
}

// NULL becomes empty text, so GetData can compare a NULL toemail like any other value and finds
// that it is not "Y".
std::string FieldText(const askwire::CXML_Query& rows, std::string_view name) {
  const runtime::Variant value = Field(rows, name);
  return value.IsNull() ? std::string() : runtime::CStr(value);
}

// Raised again with the routine's source, number and description kept.
template <class F>
decltype(auto) WithSource(std::string_view source, F&& call) {
  // Only ComError is caught and renamed; an exception of another type passes through unchanged.
  try {
    return std::forward<F>(call)();
  } catch (const runtime::ComError& error) {
    throw runtime::ComError(error.Number(), std::string(source), error.Description());
  }
}

void Diagnostic(const std::string& text) {
  if (noticedesk::GMsgHandler.IsLoggingDiagnostic()) noticedesk::GMsgHandler.LogDiagnostic(text, "Bookkit.MMail");
}

}  // namespace

void ConnectDataServer() {
  // A context changed since the login (another server or user) logs in anew.
  if (tLogin.done && tLogin.host == MBookkit::Host && tLogin.port == MBookkit::Port &&
      tLogin.user == MBookkit::User) {
    return;
  }
  // A failed login raises here, so the record below is written only for a login that succeeded.
  LoginDataServer(MBookkit::Host, MBookkit::Port, MBookkit::User, MBookkit::Password, "MMail.ConnectDataServer");
  tLogin = {true, MBookkit::Host, MBookkit::Port, MBookkit::User};
}

bool LoggedIn() noexcept { return tLogin.done; }

bool IsDestinationEmail(std::string_view taskId) noexcept {
  // The id goes into the SQL as bare text, without quotes or a parameter, so this check has to
  // come before the query is built.
  if (!MRptUtilities::IsWholeNumber(taskId)) return false;
  try {
    const auto rows = Query("SELECT dest.toemail FROM rg_tasklist tlist, pm_destination dest WHERE tlist.id = " +
                            std::string(taskId) + " AND tList.destinationid = dest.id");
    if (!rows || rows->EOF_()) return false;
    const runtime::Variant value = Field(*rows, "toemail");
    // The comparison is exact: "y" is False here, although GetData, which upper-cases first,
    // accepts it.
    return !value.IsNull() && runtime::CStr(value) == "Y";
  } catch (...) {
    // Any failure: not mailed.
    return false;
  }
}

bool GetData(std::string_view taskId, int32_t& emailId) {
  return WithSource("MMail.GetData", [&] {
    // Any client of the application can name the task: only a number reaches the SQL.
    if (!MRptUtilities::IsWholeNumber(taskId)) {
      runtime::RaisePlatformError(runtime::errTypeMismatch, "MMail.GetData", "Task id '" + std::string(taskId) + "' is not a whole number");
    }
    const auto rows = Query("SELECT dest.emailid, dest.toemail FROM rg_tasklist tlist, pm_destination dest "
                            "WHERE tList.id = " +
                            std::string(taskId) + " AND tList.destinationid = dest.id");
    // No result, no row and a destination that is not mailed all give False, and emailId then
    // keeps the caller's value.
    if (!rows || rows->EOF_() || runtime::UCase(FieldText(*rows, "toemail")) != "Y") return false;
    emailId = runtime::CLng(Field(*rows, "emailid"));
    // The second query costs a request of its own, so it is sent only while diagnostics are
    // logged.
    if (noticedesk::GMsgHandler.IsLoggingDiagnostic()) {
      try {
        const auto ids = Query("SELECT tlist.id, dest.id FROM rg_tasklist tlist, pm_destination dest WHERE tlist.id = " +
                               std::string(taskId) + " AND tlist.destinationid = dest.id");
        std::string line = "EMail.GetData: ";
        if (ids && !ids->EOF_()) {
          // Both columns are named id, so they are read by position: 0 is the task's, 1 the
          // destination's.
          line += runtime::CStr(ids->Fields()->Item(int32_t{0})->Value()) + ":" +
                  runtime::CStr(ids->Fields()->Item(int32_t{1})->Value());
        }
        Diagnostic(line);
      } catch (...) {
        // The line is a note; the e-mail id is what counts.
      }
    }
    return true;
  });
}

bool GetEmailData(int32_t emailId, std::string& subject, std::string& message) {
  return WithSource("MMail.GetEmailData", [&] {
    const std::string id = std::to_string(emailId);
    const auto rows = Query("SELECT emailid, message, subject FROM pm_email WHERE emailid = " + id);
    if (!rows) {
      Diagnostic("CExcelMail.GetEmailData returned nothing: " + id);
      return false;
    }
    // No row is told apart from no result only in the diagnostic line; the caller gets False for
    // both, with subject and message untouched.
    if (rows->EOF_()) {
      Diagnostic("CExcelMail.GetEmailData returned no message nor subject: " + id);
      return false;
    }
    subject = runtime::CStr(Field(*rows, "Subject"));
    message = runtime::CStr(Field(*rows, "Message"));
    return true;
  });
}

bool GetRecipients(int32_t emailId, std::string& recipients) {
  return WithSource("MMail.GetRecipients", [&] {
    const std::string id = std::to_string(emailId);
    const auto rows = Query("SELECT emailid, addressid, address FROM pm_email_address "
                            "WHERE pm_email_address.emailid = " + id);
    if (!rows) {
      Diagnostic("EMail.GetRecipients returned nothing: " + id);
      return false;
    }
    // Addresses are added to whatever the caller's string holds, so it should come in empty. Rows
    // A and B give "A; B; ", which the next line cuts to "A; B". An e-mail without addresses still
    // returns True.
    for (; !rows->EOF_(); rows->MoveNext()) recipients += runtime::CStr(Field(*rows, "Address")) + "; ";
    if (recipients.ends_with("; ")) recipients.resize(recipients.size() - 2);
    return true;
  });
}

}  // namespace bookkit::MMail
