// LocalErrors: the fetch engine's own 16 numbered error texts and their
// raising. Index n is raised as the object-error base + 26000 + n, with
// "%msg1" and "%msg2" of the text replaced by the raiser's two values:
//
//   RaiseLocalError(12, "SetConnection", host);  // "Connection Error: ... " + host
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace webfetchwork {

// 0x80040000 as a signed 32-bit number.
inline constexpr int32_t kObjectErrorBase = static_cast<int32_t>(0x80040000u);
inline constexpr int32_t kLocalErrorOffset = 26000;

// The text of `index`; an index outside 1 to 15 gives the text of 16.
std::string GetErrorMessage(int32_t index);

// Raises kObjectErrorBase + 26000 + index (the index as given, also outside
// the table) with `source` and the text, its first "%msg1" replaced by
// `msg1`, then the first "%msg2" of the result by `msg2`.
[[noreturn]] void RaiseLocalError(int32_t index, std::string_view source, std::string_view msg1,
                                  std::string_view msg2 = {});

}  // namespace webfetchwork
