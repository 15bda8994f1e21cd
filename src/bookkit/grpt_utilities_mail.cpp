// GRptUtilities' report mailing: the task's files in messages under the
// user's size limit, through the e-mail client, with the destination's
// template read from the data server.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "bookkit/grpt_utilities.hpp"
#include "bookkit/mmail.hpp"
#include "bookkit/mrpt_utilities.hpp"
#include "markupworks/gxmlproc.hpp"
#include "postwire/cemail_client.hpp"
#include "runtime/com_error.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/format.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/text.hpp"
#include "storekit/gdbutil.hpp"

namespace bookkit {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kMailSource = "Bookkit.GRptUtilities.MailReports";
// Past the mail client's own connect and idle limits (60 s each).
constexpr auto kMailOutcomeWait = std::chrono::seconds(150);

struct MailFile {
  std::string name;
  double size = 0;
};

// The trimmed parts of the list with their sizes, each found where the
// mail client reads it (a Windows path through the path mapper); an empty
// list raises 9, a file that does not exist 53.
std::vector<MailFile> Files(std::string_view list) {
  if (list.empty()) runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, "Bookkit");
  std::vector<MailFile> files;
  size_t from = 0;
  while (true) {
    const size_t at = list.find(';', from);
    MailFile file{runtime::Trim(list.substr(from, at == std::string_view::npos ? list.npos : at - from)), 0};
    std::error_code error;
    std::uintmax_t size = 0;
    try {
      if (!file.name.empty()) size = std::filesystem::file_size(runtime::LocalPath(file.name), error);
    } catch (const runtime::ComError&) {
      error = std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (error || file.name.empty()) runtime::RaisePlatformError(runtime::errFileNotFound, "Bookkit");
    file.size = static_cast<double>(size);
    files.push_back(std::move(file));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  return files;
}

std::string Kilobytes(double bytes) { return runtime::Format(runtime::Variant(bytes / 1000), "#,##0;(#,##0)"); }

template <class F>
decltype(auto) WithSource(std::string_view source, F&& call) {
  try {
    return std::forward<F>(call)();
  } catch (const runtime::ComError& error) {
    throw runtime::ComError(error.Number(), std::string(source), error.Description());
  }
}

void CloseSocket() noexcept {
  try {
    markupworks::GXMLProc.CloseSocket();
  } catch (...) {
    // Closing never fails a mail member.
  }
}

// The limit in bytes: a missing value is 0, one that is no number raises 13.
double MaxEmailBytes(GRptUtilities& rpt) {
  const runtime::Variant kb = rpt.GetRegKey(rpt.Get_PRODUCT_USER_ROOT_KEY(), "EMailOptions", "Max Email Size");
  if (kb.IsEmpty()) return 0;
  return runtime::CDbl(kb) * 1000;
}

}  // namespace

bool GRptUtilities::IsReportToBeEmailed(std::string_view nTaskID) noexcept {
  bool mailed = false;
  mailQuestionAnswered_ = true;
  try {
    MMail::ConnectDataServer();
    // The lookups keep their failure in the thread's error object: one the
    // server did not answer with leaves the question open.
    const std::shared_ptr<storekit::CErrorObject>& error = storekit::GDBUtil.DBUtilErrorObject();
    const auto answered = [&] { return error->Number() == 0 || error->IsDBError(); };
    // A destination that does not mail settles it whatever the mail tables'
    // check would say, so it is asked first.
    error->Clear();
    const bool destinationMails = MMail::IsDestinationEmail(nTaskID);
    if (destinationMails || !answered()) {
      const bool destinationAnswered = answered();
      error->Clear();
      const bool enabled = storekit::GDBUtil.EmailEnabled();
      mailed = enabled && destinationMails;
      mailQuestionAnswered_ = enabled ? destinationAnswered : answered();
    }
  } catch (...) {
    mailed = false;
    mailQuestionAnswered_ = false;
  }
  // The existence cache keeps a failed check's False: a question left open
  // must not become "no mail tables" for the next one.
  if (!mailQuestionAnswered_) storekit::GDBUtil.ResetExistingTables();
  CloseSocket();
  return mailed;
}

void GRptUtilities::MailReport(std::string_view nTaskID, std::string_view sFilenames) {
  mailedTo_.clear();
  std::string tooLarge;
  runtime::VariantArray groups;
  WithSource(kMailSource, [&] {
    tooLarge = AttachTooLargeMsg(sFilenames);
    groups = GetFileNameStrings(sFilenames);
  });
  // Every group is tried; the first failure then reaches the caller, so a
  // job whose mail did not go out never reads as mailed.
  std::optional<runtime::ComError> failed;
  for (const runtime::Variant& group : groups.Items()) {
    std::optional<runtime::ComError> error = SendTaskMail(nTaskID, runtime::CStr(group), tooLarge);
    if (error && !failed) failed = std::move(error);
  }
  if (failed) throw runtime::ComError(failed->Number(), std::string(kMailSource), failed->Description());
}

std::string GRptUtilities::AttachTooLargeMsg(std::string_view sFilenames) {
  return WithSource("Bookkit.GRptUtilities.AttachTooLargeMsg", [&] {
    const std::vector<MailFile> files = Files(sFilenames);
    const double limit = MaxEmailBytes(*this);
    std::string text;
    for (const MailFile& file : files) {
      if (file.size <= limit) continue;
      if (text.empty()) {
        text = "The following report(s) exceed max email size and will not be emailed: ";
        text.append(kLineEnd).append("   Max email size = ").append(Kilobytes(limit)).append(" KB");
        text.append(kLineEnd).append(kLineEnd);
      }
      text.append("   Report Name = ").append(file.name).append(kLineEnd);
      text.append("   Report size = ").append(Kilobytes(file.size)).append(" KB").append(kLineEnd).append(kLineEnd);
    }
    if (!text.empty()) text += "The above report(s) can be located on the pc they were downloaded to.";
    return text;
  });
}

runtime::VariantArray GRptUtilities::GetFileNameStrings(std::string_view sFilenames) {
  return WithSource("Bookkit.GRptUtilities.GetFileNameStrings", [&] {
    const std::vector<MailFile> files = Files(sFilenames);
    const double limit = MaxEmailBytes(*this);
    std::vector<runtime::Variant> groups;
    std::string current;
    double total = 0;
    for (const MailFile& file : files) {
      if (file.size > limit) continue;
      if (total + file.size >= limit) {
        if (!current.empty()) groups.emplace_back(current);
        current = file.name;
        total = file.size;
        continue;
      }
      if (!current.empty()) current += ';';
      current += file.name;
      total += file.size;
    }
    if (!current.empty()) groups.emplace_back(current);
    if (groups.empty()) groups.emplace_back(std::string());
    return runtime::VariantArray::Of(std::move(groups));
  });
}

std::optional<runtime::ComError> GRptUtilities::SendTaskMail(std::string_view nTaskID, std::string_view sAttachments,
                                                              std::string_view sTooLarge) noexcept {
  std::optional<runtime::ComError> failure;
  const auto fail = [&](int32_t number, std::string description) {
    failure = runtime::ComError(number, "Bookkit.GRptUtilities.SendTaskMail", std::move(description));
  };
  try {
    MMail::ConnectDataServer();
    int32_t emailId = 0;
    std::string subject;
    std::string message;
    std::string recipients;
    if (!MMail::GetData(nTaskID, emailId)) {
      // The destination mails nothing: no message was due.
    } else if (!MMail::GetEmailData(emailId, subject, message) || !MMail::GetRecipients(emailId, recipients)) {
      fail(runtime::errInvalidProcedureCall, "The destination's mail template is missing (e-mail id " +
                                                 std::to_string(emailId) + ")");
    } else {
      std::string body = message;
      if (!sTooLarge.empty()) body.append(kLineEnd).append(kLineEnd).append(sTooLarge);
      const std::string failed = MRptUtilities::FailedTasksMessage(MRptUtilities::GetJobID(nTaskID));
      if (!failed.empty()) body.append(kLineEnd).append(kLineEnd).append(kLineEnd).append(failed);
      auto client = std::make_shared<postwire::CEmailClient>();
      client->Subject(subject);
      client->MessageBody(body);
      client->AddRecipients(recipients, postwire::eTo);
      if (!sAttachments.empty()) client->AddAttachments(sAttachments);
      struct Outcome {
        bool known = false;
        int32_t number = 0;
        std::string description;
      };
      const auto outcome = std::make_shared<Outcome>();
      client->AddOutcomeHandler([outcome](int32_t number, const std::string& description) {
        *outcome = {true, number, description};
      });
      if (!client->Send()) {
        // The mail client has logged why.
        fail(runtime::errInvalidProcedureCall, "The e-mail client did not send the message");
      } else if (!runtime::EventLoop::Current().run_until([&] { return outcome->known; }, kMailOutcomeWait)) {
        fail(runtime::errInvalidProcedureCall, "The mail server did not answer");
      } else if (outcome->number != 0) {
        fail(outcome->number, outcome->description);
      } else {
        for (const std::string& address : runtime::Split(recipients, ";")) {
          const std::string to = runtime::Trim(address);
          const std::vector<std::string> known = runtime::Split(mailedTo_, ", ");
          if (to.empty() || std::find(known.begin(), known.end(), to) != known.end()) continue;
          mailedTo_ += (mailedTo_.empty() ? "" : ", ") + to;
        }
      }
    }
  } catch (const runtime::ComError& error) {
    failure = error;
  } catch (const std::exception& error) {
    fail(runtime::errInvalidProcedureCall, error.what());
  } catch (...) {
    fail(runtime::errInvalidProcedureCall, std::string(runtime::PlatformErrorText(runtime::errInvalidProcedureCall)));
  }
  CloseSocket();
  if (failure) {
    LogMessage("Critical", "Mail for task " + std::string(nTaskID) + " not sent: " + failure->Source() + ", " +
                               failure->Description() + " (" + std::to_string(failure->Number()) + ")");
  }
  return failure;
}

}  // namespace bookkit
