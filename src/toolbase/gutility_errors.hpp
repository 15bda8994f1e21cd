// The utility object's numbered-error members (see mutility_errors.hpp).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "runtime/variant.hpp"
#include "toolbase/cerror_handler.hpp"
#include "toolbase/cerror_handlers.hpp"
#include "toolbase/mutility_errors.hpp"

namespace toolbase {

// Forwards the raising of numbered errors, assertions and the registration of error handlers to
// MUtility. The struct keeps no handler itself: handlers are registered with, and looked up from,
// the module, and are held by shared pointer.
struct GUtilityErrors {
  // Because of [[noreturn]] the compiler may drop code after the call, so the routine behind it
  // must leave by an exception and never return.
  [[noreturn]] void RaiseInitializationError(std::string_view sProject, std::string_view sModule,
                                             std::string_view sMember, std::string_view sError) const {
    MUtility::RaiseInitializationError(sProject, sModule, sMember, sError);
  }
  [[noreturn]] void RaiseGlobalError(const runtime::Variant& vCode, std::string_view sProject,
                                     const runtime::Variant& vModule, std::string_view sMember,
                                     std::span<const runtime::Variant> avArg = {}) const {
    MUtility::RaiseGlobalError(vCode, sProject, vModule, sMember, avArg);
  }
  // A braced list such as {a, b} does not convert to a span, so it needs this overload. A call
  // without arguments for the message takes the span overload through its default.
  [[noreturn]] void RaiseGlobalError(const runtime::Variant& vCode, std::string_view sProject,
                                     const runtime::Variant& vModule, std::string_view sMember,
                                     std::initializer_list<runtime::Variant> avArg) const {
    MUtility::RaiseGlobalError(vCode, sProject, vModule, sMember, avArg);
  }
  // This is a plain function, so the condition and the reason text are worked out by the caller
  // even when the assertion holds.
  void GlobalAssertion(bool fCondition, std::string_view sProject, const runtime::Variant& vModule,
                       std::string_view sMember, std::string_view sReason = {}) const {
    MUtility::GlobalAssertion(fCondition, sProject, vModule, sMember, sReason);
  }
  void RegisterErrorHandler(const std::shared_ptr<CErrorHandler>& errHdr, int32_t iBase, int32_t iSize) const {
    MUtility::RegisterErrorHandler(errHdr, iBase, iSize);
  }
  std::shared_ptr<CErrorHandlers> ErrorHandlers() const { return MUtility::ErrorHandlers(); }
  std::shared_ptr<CErrorHandler> GlobalErrorHandler() const { return MUtility::GlobalErrorHandler(); }
  // An exception leaving this member or COMError would end the program, because both are noexcept.
  int32_t ObjectError(int32_t iError) const noexcept { return MUtility::ObjectError(iError); }
  int32_t COMError(int32_t iError) const noexcept { return MUtility::COMError(iError); }
};

}  // namespace toolbase
