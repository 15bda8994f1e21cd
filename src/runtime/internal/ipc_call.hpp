// A call message as a server reads it (runtime/ipc.hpp gives the form). The
// calls a Client writes are read directly, without building the message as a
// JSON object first: a posted log record costs the server a few allocations
// instead of a whole document. Any other text is parsed as JSON, with the
// same result.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace runtime::ipc {

// Arrays and objects inside each other a message may hold: far more than any
// value's wire form needs, and few enough that a hostile message cannot make
// a parse cost much more memory than its own bytes.
inline constexpr int kMaxJsonDepth = 128;
// Items of arrays and members of objects a message may hold in all, however
// flat: far more than any call or answer carries, and few enough that
// building them costs a small multiple of the largest message's bytes.
inline constexpr size_t kMaxJsonValues = 1'000'000;

struct Call {
  nlohmann::json id;  // null when missing
  std::string object;
  std::string member;
  nlohmann::json args = nlohmann::json::array();
  bool posted = false;  // "post": true
  // The first of "object" and "member" that is there but not text: such a
  // call is answered with an error.
  const char* notText = nullptr;
};

// False when the body is no JSON, or no JSON object, or nests arrays and
// objects deeper than kMaxJsonDepth, or holds more than kMaxJsonValues values.
bool ReadCall(std::string_view body, Call& call);

// True when the JSON text opens more than `maxDepth` arrays and objects inside
// each other, or holds more than `maxValues` values in them; read without
// building anything, before a parse that would.
bool TooBigToParse(std::string_view text, int maxDepth = kMaxJsonDepth, size_t maxValues = kMaxJsonValues);

}  // namespace runtime::ipc
