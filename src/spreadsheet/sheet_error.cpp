/*
 * Raises the workbook model's errors as exceptions carrying the caller's source, either built here
 * with their own number and text or passed to the runtime's RaisePlatformError.
 */
#include "spreadsheet/sheet_error.hpp"

#include "runtime/com_error.hpp"

namespace spreadsheet {

void RaiseAppError(std::string_view source, std::string description) {
  throw runtime::ComError(kErrApplication, std::string(source), std::move(description));
}

void RaiseMissing(std::string_view source, std::string_view what) {
  // Appends the missing item to the platform's text for the error, so a what of "Sheet7" ends the
  // message with ": Sheet7".
  runtime::RaisePlatformError(
      runtime::errSubscriptOutOfRange, std::string(source),
      std::string(runtime::PlatformErrorText(runtime::errSubscriptOutOfRange)) + ": " + std::string(what));
}

void RaiseTypeMismatch(std::string_view source) {
  runtime::RaisePlatformError(runtime::errTypeMismatch, std::string(source));
}

void RaiseDisconnected(std::string_view source) {
  throw runtime::ComError(kErrDisconnected, std::string(source),
                          "The object invoked has disconnected from its clients.");
}

}  // namespace spreadsheet
