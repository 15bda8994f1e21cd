// The transport's "Data Sent: " log line. Requests are logged as they were
// sent except for the values of `Password` and `RemotePassword` attributes,
// written as "*****": the login's password is scrambled with a reversible
// scrambler, and a forwarded query carries the remote password as given.
// The request on the wire is never changed.
#pragma once

#include <string>
#include <string_view>

namespace markupworks::SentDataLog {

// `request` with the value of every Password and RemotePassword attribute
// (in double or single quotes) written as "*****".
std::string MaskPasswords(std::string_view request);

// Hands the masked request to the thread's message handler as sent data;
// builds nothing while sent-data logging is off.
void LogSentRequest(std::string_view request);

}  // namespace markupworks::SentDataLog
