// Helpers of this library's tests (included by *_test.cpp only).
#pragma once

#include <cstdint>

#include "markupworks/mxmlproc.hpp"
#include "runtime/com_error.hpp"
#include "toolbase/cerror_handler.hpp"
#include "toolbase/cerror_handlers.hpp"
#include "toolbase/mutility_errors.hpp"

namespace markupworks::testing {

inline constexpr int32_t kTransportBase = 1700;

// Registers the thread's transport error handler at base 1700, as the
// clients do before they log in; once per thread.
inline void RegisterTransportErrors() {
  if (toolbase::MUtility::ErrorHandlers()->Item(runtime::Variant(MXMLProc::kProject))) return;
  toolbase::MUtility::RegisterErrorHandler(MXMLProc::ErrorHandler(), kTransportBase, 100);
}

// The number a transport code is raised as through the registered handler.
constexpr int32_t TransportError(int32_t code) { return runtime::ComNumber(kTransportBase + code); }

}  // namespace markupworks::testing
