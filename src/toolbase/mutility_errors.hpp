// The numbered-error scheme of the utility library: the conversions between
// codes and error numbers, the initialisation error, the thread's registry of
// error handlers and the library's own global handler (project "Utilities")
// with its five general codes.
//
// No component gives the global handler a range, so RaiseGlobalError and a
// failed GlobalAssertion reach the caller as the initialisation error
// 0x800403E7, source "Utilities.CErrorHandler.Raise", description
// "Initialization Error: Attempt to use uninitialized CErrorHandler.".
//
// The registry, the text table and the global handler belong to the calling
// thread, each made on first use.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "runtime/com_error.hpp"
#include "runtime/variant.hpp"

namespace toolbase {

class CErrorHandler;
class CErrorHandlers;

// The general codes of the global handler; their texts take one argument.
enum EGlobalErrorCode : int32_t {
  gblAssertionError = 1,       // "Assertion failed ($1)."
  gblInternalError = 2,        // "Internal error ($1)."
  gblInitializationError = 3,  // "Attempt to access/use uninitialized object."
  gblUsageError = 4,           // "Improper usage ($1)."
  gblFileSystemError = 5,      // "File system error ($1)."
};

namespace MUtility {

// The utility library's application title: the project of its global handler
// and the first part of the source of the errors it raises.
inline constexpr std::string_view kLibraryTitle = "Utilities";

// Error 0x800403E7 with the source sProject.sModule.sMember and the
// description "Initialization Error: " & sError.
[[noreturn]] void RaiseInitializationError(std::string_view sProject, std::string_view sModule,
                                           std::string_view sMember, std::string_view sError);

// vCode raised through the global handler, with sProject as the first part of
// the source.
[[noreturn]] void RaiseGlobalError(const runtime::Variant& vCode, std::string_view sProject,
                                   const runtime::Variant& vModule, std::string_view sMember,
                                   std::span<const runtime::Variant> avArg = {});
[[noreturn]] void RaiseGlobalError(const runtime::Variant& vCode, std::string_view sProject,
                                   const runtime::Variant& vModule, std::string_view sMember,
                                   std::initializer_list<runtime::Variant> avArg);

// Nothing when fCondition holds; else global code 1 with sReason, or
// "Invalid argument" when sReason is empty.
void GlobalAssertion(bool fCondition, std::string_view sProject, const runtime::Variant& vModule,
                     std::string_view sMember, std::string_view sReason = {});

// Gives errHdr the range iBase .. iBase + iSize - 1 and adds it to the
// thread's registry; see CErrorHandlers::Add for what is refused.
void RegisterErrorHandler(const std::shared_ptr<CErrorHandler>& errHdr, int32_t iBase, int32_t iSize);

const std::shared_ptr<CErrorHandlers>& ErrorHandlers();
const std::shared_ptr<CErrorHandler>& GlobalErrorHandler();

// iError AND 0xFFFF.
constexpr int32_t ObjectError(int32_t iError) noexcept { return runtime::ObjectCode(iError); }
// iError OR 0x80040000.
constexpr int32_t COMError(int32_t iError) noexcept { return runtime::ComNumber(iError); }

}  // namespace MUtility
}  // namespace toolbase
