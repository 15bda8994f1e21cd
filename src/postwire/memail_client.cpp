#include "postwire/memail_client.hpp"

#include "postwire/cmsg_logger.hpp"

namespace postwire::MEmailClient {

std::string FileNameFromPath(std::string_view path) {
  const size_t separator = path.find_last_of("\\/");
  return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

void WriteMailLog(std::string_view message, toolbase::ESmLogSeverity level) noexcept {
  try {
    CMsgLogger logger;
    logger.Message(level, message);
  } catch (...) {
    // Mail logging never reaches its caller with a failure.
  }
}

}  // namespace postwire::MEmailClient
