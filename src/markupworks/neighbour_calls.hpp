// The calls this library makes on the message library and the utility
// object, gathered in one place while those are being finished.
#pragma once

#include <string_view>

#include "runtime/date.hpp"
#include "runtime/variant.hpp"

namespace markupworks::neighbour {

bool IsLoggingDiagnostic();
void LogDiagnostic(std::string_view sMsg, std::string_view sModule = {});
void LogSentData(std::string_view sMsg);
void LogReceivedData(std::string_view sMsg);

double StrToDbl(std::string_view sValue);
float StrToSng(std::string_view sValue);
runtime::Date NativeDateTime(std::string_view sInputDate, bool fIsIso8601);

void IncrementConnectionBusy(std::string_view sSource);
void DecrementConnectionBusy(std::string_view sSource);
bool IsConnectionBusy();

}  // namespace markupworks::neighbour
