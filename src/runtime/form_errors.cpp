/*
 * Looks up the texts of the forms package's errors and throws them as ComError. A raise without a
 * description takes the text found for its number.
 */
#include "runtime/form_errors.hpp"

#include <utility>

#include "runtime/com_error.hpp"

namespace runtime::ui {

std::string_view FormErrorText(int32_t number) {
  switch (number) {
    case errControlArrayElementMissing: return "Control array element doesn't exist";
    case errObjectAlreadyLoaded: return "Object already loaded";
    case errCannotUnloadDesignTimeControl: return "Can't unload controls created at design time";
    case errInvalidPropertyValue: return "Invalid property value";
    case errInvalidPropertyArrayIndex: return "Invalid property array index";
    case errFormMinimizedOrMaximized:
      return "A form can't be moved or sized while minimized or maximized";
    case errPrinterInformation:
      return "Problem getting printer information from the system. "
             "Make sure the printer is set up correctly.";
    // A number outside this package gets the platform's own text, so RaiseFormError can raise
    // general errors as well.
    default: return PlatformErrorText(number);
  }
}

void RaiseFormError(int32_t number, std::string_view source, std::string description) {
  // An empty description counts as none given, so an error can't be raised with a deliberately
  // blank one.
  if (description.empty()) description = FormErrorText(number);
  throw ComError(number, std::string(source), std::move(description));
}

}  // namespace runtime::ui
