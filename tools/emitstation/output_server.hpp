// COutputServer: the output server stand-in's one object. Checks and records
// each call (calls.jsonl under the prefix) and reports a failure first as a
// SendEvent notice, then as the call's error.
//
//   emitstation::COutputServer server(runtime::Prefix() / "emitstation");
//   Json value = server.Call("DoOutput", args, [&](const std::string& tag) { push(tag); });
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace emitstation {

using Json = nlohmann::json;

inline constexpr int32_t kBadArgument = 5;
// The failure NERIMO_EMITSTATION_FAIL_TASK asks for: the object-error base + 1000.
inline constexpr int32_t kOutputFailed = static_cast<int32_t>(0x80040000u) + 1000;

// 64-bit FNV-1a of the bytes.
uint64_t Fnv1a64(std::string_view bytes);

class COutputServer {
public:
  using Notify = std::function<void(const std::string& tag)>;

  // Calls are recorded in `folder`/calls.jsonl (the folder is made).
  explicit COutputServer(std::filesystem::path folder);

  // Carries out `member` with the wire arguments; raises runtime::ComError
  // for an unknown member or a call it cannot read, after `notify` for the
  // failures of DoOutput, and 75 when a call that succeeds cannot be recorded.
  Json Call(std::string_view member, const Json& args, const Notify& notify);

private:
  // Raises 75 when the line is lost, unless the call fails anyway: then its
  // own error is the one the caller must see.
  void Record(const Json& line, bool callFails = false);

  std::filesystem::path log_;
};

}  // namespace emitstation
