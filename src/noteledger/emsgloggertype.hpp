// The logger types of the shared log writer: one writer, and so one log file,
// per type for all client processes of a user.
#pragma once

#include <cstdint>

namespace noteledger {

enum EMsgLoggerType : int32_t {
  msglMainApp = 0,
  msglDSMonitor = 1,
  msglStatusMonitor = 2,
};

}  // namespace noteledger
