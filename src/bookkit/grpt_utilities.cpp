/*
 * Holds an application and a logger for a report macro. The task context is not kept in the
 * object: its accessors read and write MBookkit's values, which therefore outlive it. LogMessage
 * goes through the logger, which finds the running application itself, so Init changes app_ but
 * not where notes go.
 */
#include "bookkit/grpt_utilities.hpp"

#include "bookkit/cexcel_logger.hpp"
#include "bookkit/mbookkit.hpp"
#include "spreadsheet/application.hpp"

namespace bookkit {

GRptUtilities::GRptUtilities() : logger_(std::make_shared<CExcelLogger>()) {
  // If this raises, the destructor does not run; the logger, already built, is released as a
  // member.
  app_ = spreadsheet::RunningApplication();
}

GRptUtilities::~GRptUtilities() {
  // Explicit, because the order matters: the logger goes before the application.
  logger_.reset();
  app_.reset();
}

void GRptUtilities::LogMessage(std::string_view sLogLevel, std::string_view sMessage) noexcept {
  try {
    logger_->Message(sLogLevel, sMessage);
  } catch (...) {
    // A note that cannot be logged never stops the macro.
  }
}

// Like the machine key, this begins with a backslash before the hive name.
std::string GRptUtilities::Get_PRODUCT_USER_ROOT_KEY() const { return "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo"; }

std::string GRptUtilities::Get_PRODUCT_MACHINE_ROOT_KEY() const {
  return "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo";
}

std::string GRptUtilities::Get_PRODUCT_NAME() const { return "Nerimo"; }

std::string GRptUtilities::Host() const { return MBookkit::Host; }
void GRptUtilities::Host(std::string_view value) { MBookkit::Host = value; }
int32_t GRptUtilities::Port() const { return MBookkit::Port; }
void GRptUtilities::Port(int32_t value) { MBookkit::Port = value; }
std::string GRptUtilities::User() const { return MBookkit::User; }
void GRptUtilities::User(std::string_view value) { MBookkit::User = value; }
std::string GRptUtilities::Password() const { return MBookkit::Password; }
void GRptUtilities::Password(std::string_view value) { MBookkit::Password = value; }
std::string GRptUtilities::TaskID() const { return MBookkit::TaskID; }
void GRptUtilities::TaskID(std::string_view value) { MBookkit::TaskID = value; }

void GRptUtilities::Init(const spreadsheet::ApplicationPtr& ExcelRef) { app_ = ExcelRef; }

}  // namespace bookkit
