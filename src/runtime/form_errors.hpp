// The numbered errors of the forms package (forms, controls, screen and
// printer), raised as runtime::ComError with the package's own texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime::ui {

enum FormError : int32_t {
  errControlArrayElementMissing = 340,
  errObjectAlreadyLoaded = 360,
  errCannotUnloadDesignTimeControl = 362,
  errInvalidPropertyValue = 380,
  errInvalidPropertyArrayIndex = 381,
  errFormMinimizedOrMaximized = 384,
  errPrinterInformation = 484,
};

// The package's text for one of the numbers above.
std::string_view FormErrorText(int32_t number);

// Raises `number` with `source`, and its own text unless a description is given.
[[noreturn]] void RaiseFormError(int32_t number, std::string_view source,
                                 std::string description = {});

}  // namespace runtime::ui
