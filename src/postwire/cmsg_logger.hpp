// The e-mail client's lines in the status monitor log, "StatusMonitor.log"
// in the "Logs" folder of the install folder, when the user's status monitor
// settings ("Logging", "LogLevel") let the line's level through. A line
// reads, after the time stamp and a blank:
//
//   (SMTPServr) Email sent successfully via SMTP. (Information)
//
// The settings are read anew on every call. Message never fails: a setting
// that is missing or does not convert, a missing folder, a file that cannot
// be written all mean no line, silently.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/object.hpp"
#include "toolbase/cgeneric_logger.hpp"

namespace postwire {

class CMsgLogger : public runtime::Object {
public:
  void Message(toolbase::ESmLogSeverity eLogLevel, std::string_view sMsg) noexcept;

private:
  static bool LoggingEnabled();
  static int16_t LoggingLevel();
};

}  // namespace postwire
