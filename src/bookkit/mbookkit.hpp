// The task context a report macro hands to its service objects: the data
// server's host and port, the login, and the task's id. The values belong to
// the calling thread, are shared by every GRptUtilities on it, start empty
// (port 0) and keep their last value until the thread ends.
#pragma once

#include <cstdint>
#include <string>

namespace bookkit::MBookkit {

inline thread_local std::string Host;
inline thread_local int32_t Port = 0;
inline thread_local std::string User;
// Plain; scrambled only when it is handed to a login.
inline thread_local std::string Password;
inline thread_local std::string TaskID;

}  // namespace bookkit::MBookkit
