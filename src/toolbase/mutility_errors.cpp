/*
 * Turns the library's error calls into thrown errors. RaiseInitializationError throws by itself
 * without any handler, while both RaiseGlobalError overloads and a failed GlobalAssertion end in
 * the span overload, which hands everything to the calling thread's global handler. That handler
 * gets its texts when a thread first asks for it. The registry is a separate object, filled
 * through RegisterErrorHandler, and nothing here adds the global handler to it.
 */
#include "toolbase/mutility_errors.hpp"

#include <string>

#include "toolbase/cerror_handler.hpp"
#include "toolbase/cerror_handlers.hpp"

namespace toolbase::MUtility {

namespace {

// 999 is 0x3E7; COMError ORs it with 0x80040000, which gives 0x800403E7.
constexpr int32_t kInitializationError = 999;

std::shared_ptr<CErrorHandler> MakeGlobalErrorHandler() {
  auto handler = std::make_shared<CErrorHandler>();
  handler->Project(kLibraryTitle);
  handler->RegisterError(gblAssertionError, "Assertion failed ($1).");
  handler->RegisterError(gblInternalError, "Internal error ($1).");
  handler->RegisterError(gblInitializationError, "Attempt to access/use uninitialized object.");
  handler->RegisterError(gblUsageError, "Improper usage ($1).");
  handler->RegisterError(gblFileSystemError, "File system error ($1).");
  return handler;
}

}  // namespace

void RaiseInitializationError(std::string_view sProject, std::string_view sModule, std::string_view sMember,
                              std::string_view sError) {
  std::string source(sProject);
  source += '.';
  source += sModule;
  source += '.';
  source += sMember;
  throw runtime::ComError(COMError(kInitializationError), std::move(source),
                          "Initialization Error: " + std::string(sError));
}

void RaiseGlobalError(const runtime::Variant& vCode, std::string_view sProject, const runtime::Variant& vModule,
                      std::string_view sMember, std::span<const runtime::Variant> avArg) {
  GlobalErrorHandler()->RaiseForProject(vCode, sProject, vModule, sMember, avArg);
}

void RaiseGlobalError(const runtime::Variant& vCode, std::string_view sProject, const runtime::Variant& vModule,
                      std::string_view sMember, std::initializer_list<runtime::Variant> avArg) {
  // The span only points at the list's array, which lives until the caller's full expression ends,
  // so it must not be kept beyond this call.
  RaiseGlobalError(vCode, sProject, vModule, sMember, std::span<const runtime::Variant>(avArg.begin(), avArg.size()));
}

void GlobalAssertion(bool fCondition, std::string_view sProject, const runtime::Variant& vModule,
                     std::string_view sMember, std::string_view sReason) {
  if (fCondition) return;
  RaiseGlobalError(gblAssertionError, sProject, vModule, sMember,
                   {runtime::Variant(sReason.empty() ? std::string_view("Invalid argument") : sReason)});
}

void RegisterErrorHandler(const std::shared_ptr<CErrorHandler>& errHdr, int32_t iBase, int32_t iSize) {
  ErrorHandlers()->Add(errHdr, iBase, iSize);
}

const std::shared_ptr<CErrorHandlers>& ErrorHandlers() {
  // The reference returned is to this thread's own pointer, which ends with the thread; copy the
  // shared_ptr to keep the registry longer.
  thread_local const auto registry = std::make_shared<CErrorHandlers>();
  return registry;
}

const std::shared_ptr<CErrorHandler>& GlobalErrorHandler() {
  // If building the handler throws, the variable stays uninitialised and the next call in this
  // thread builds it again.
  thread_local const auto handler = MakeGlobalErrorHandler();
  return handler;
}

}  // namespace toolbase::MUtility
