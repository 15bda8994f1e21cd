// The errors the workbook model raises, all runtime::ComError:
//   1004  the application's own failure ("application-defined"), with our
//         description naming the offending text: a bad address, name or
//         sheet name, a cell outside the sheet, a refused file;
//   9     a missing sheet, workbook or name (subscript out of range);
//   13    a value of the wrong type; 91 Nothing;
//   0x80010108  an object whose workbook was closed or whose sheet deleted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace spreadsheet {

inline constexpr int32_t kErrApplication = 1004;
inline constexpr int32_t kErrDisconnected = static_cast<int32_t>(0x80010108u);

[[noreturn]] void RaiseAppError(std::string_view source, std::string description);
[[noreturn]] void RaiseMissing(std::string_view source, std::string_view what);
[[noreturn]] void RaiseTypeMismatch(std::string_view source);
[[noreturn]] void RaiseDisconnected(std::string_view source);

}  // namespace spreadsheet
