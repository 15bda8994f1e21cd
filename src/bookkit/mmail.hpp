// The mail code's data-server login and lookups: whether a task's
// destination mails its reports, and the destination's template (subject,
// message) and recipients. One login per thread, redone when the thread's
// task context names another server or user.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace bookkit::MMail {

// Logs in with the thread's task context unless it did so already for the
// same host, port and user; a failure closes the socket and raises the
// transport's code.
void ConnectDataServer();
// Whether the thread's flag says it is logged in.
bool LoggedIn() noexcept;
// A task id that is not a whole number sends no request: False, or 13 from
// GetData.
// toemail is exactly "Y"; any failure is False.
bool IsDestinationEmail(std::string_view taskId) noexcept;
// toemail, upper-cased, is "Y": the destination's e-mail id.
bool GetData(std::string_view taskId, int32_t& emailId);
bool GetEmailData(int32_t emailId, std::string& subject, std::string& message);
// Addresses joined by "; ".
bool GetRecipients(int32_t emailId, std::string& recipients);

}  // namespace bookkit::MMail
