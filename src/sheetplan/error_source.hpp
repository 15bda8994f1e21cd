// How the library passes an error on: a member with a handler sets the
// source to "Sheetplan.<class or module>.<member>" and raises it again with
// number and description unchanged, so the outermost handler's source is
// what the caller sees. Errors raised where no handler stands carry the
// library's title alone.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "runtime/com_error.hpp"

namespace sheetplan {

inline constexpr std::string_view kAppTitle = "Sheetplan";

std::string SourceOf(std::string_view owner, std::string_view member);

[[noreturn]] void Reraise(const runtime::ComError& error, std::string_view owner, std::string_view member);

// Runs `call`; a ComError leaving it gets the source of owner.member.
template <class F>
decltype(auto) WithSource(std::string_view owner, std::string_view member, F&& call) {
  try {
    return std::forward<F>(call)();
  } catch (const runtime::ComError& error) {
    Reraise(error, owner, member);
  }
}

// A platform error raised by the library's own code outside any handler.
[[noreturn]] void RaiseError(int32_t number);

// Sums in the width the members declare; a result beyond it raises 6.
int16_t AddInt16(int32_t a, int32_t b);
int32_t AddInt32(int32_t a, int32_t b);

}  // namespace sheetplan
