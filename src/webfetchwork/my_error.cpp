/*
 * Converts the exception being handled into a numbered error and reports it. A handler calls
 * ErrorInHand first and passes the result to ReportError, which has BuildErrorText make the
 * report, raises the downloader's event and writes the log. The description as raised is also kept
 * per thread, so a later step on that thread can still name the cause.
 */
#include "webfetchwork/my_error.hpp"

#include <new>
#include <stdexcept>

#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/local_errors.hpp"

namespace webfetchwork {

runtime::ComError ErrorInHand() {
  try {
    // Rethrows the exception in flight to sort it by type; with none in flight this would end the
    // process.
    throw;
  } catch (const runtime::ComError& error) {
    return error;
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to come first.
    return runtime::ComError(runtime::errOutOfMemory, {}, std::string(runtime::PlatformErrorText(runtime::errOutOfMemory)));
  } catch (const std::exception& other) {
    return runtime::ComError(runtime::errInvalidProcedureCall, {}, other.what());
  } catch (...) {
    // Called from catch-all handlers: nothing may leave them.
    return runtime::ComError(runtime::errInvalidProcedureCall, {}, "Unknown error");
  }
}

std::string BuildErrorText(const runtime::ComError& error, std::string_view sModule, std::string_view sRoutine) {
  const int32_t number = error.Number();
  std::string text = "Error: " + std::to_string(number) + " - " + error.Description();
  if ((static_cast<uint32_t>(number) & static_cast<uint32_t>(kObjectErrorBase)) != 0) {
    // -2147195503 gives 26001.
    const int64_t withinRange = static_cast<int64_t>(number) - static_cast<int64_t>(kObjectErrorBase);
    text += "\r\nInternal Object Error: " + std::to_string(withinRange);
  }
  text += "\r\nProject: Fetchwork";
  text += "\r\nModule: " + std::string(sModule);
  text += "\r\nRoutine: " + std::string(sRoutine);
  return text;
}

namespace {

std::string& Reported() {
  thread_local std::string reported;
  return reported;
}

}  // namespace

const std::string& LastReportedError() { return Reported(); }

void ForgetReportedError() { Reported().clear(); }

void ReportError(runtime::ComError& error, std::string sModule, std::string sRoutine, std::string_view sTaskID) {
  const std::string report = BuildErrorText(error, sModule, sRoutine);
  const std::string asRaised = error.Description();
  // Stored before the event and the log entry, so it stays even when one of them throws.
  Reported() = asRaised;
  error = runtime::ComError(error.Number(), error.Source(), report);
  if (const auto downloader = g_Downloader()) downloader->RaiseCriticalError(error.Number(), report, sTaskID);
  WriteLog(asRaised, "Fetchwork", sModule, sRoutine, msghSeverityCritical);
}

}  // namespace webfetchwork
