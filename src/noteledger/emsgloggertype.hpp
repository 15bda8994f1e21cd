// The logger types of the shared log writer: one writer, and so one log file,
// per type for all client processes of a user.
#pragma once

#include <cstdint>
#include <string>

namespace noteledger {

enum EMsgLoggerType : int32_t {
  msglMainApp = 0,
  msglDSMonitor = 1,
  msglStatusMonitor = 2,
};

// The name the writer of a type has in the program's calls by name.
inline std::string WriterObjectName(int32_t msglType) { return "CMsgLogger." + std::to_string(msglType); }

}  // namespace noteledger
