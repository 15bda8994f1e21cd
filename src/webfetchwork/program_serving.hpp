// What the WebFetchwork program serves its clients with, taken apart the same
// way on every way out of serving, an error included: a downloader left to
// the process's exit would end after the log it writes to.
//
//   webfetchwork::ProgramServing serving;
//   serving.dispatch.emplace(push);
//   serving.server = std::make_unique<runtime::ipc::Server>(options, handler);
//   ... serve from the loop ...
#pragma once

#include <memory>
#include <optional>

#include "runtime/ipc.hpp"
#include "webfetchwork/program_dispatch.hpp"

namespace webfetchwork {

struct ProgramServing {
  ProgramServing() = default;
  // The timers' exit hook goes first, so no timer the engine's end unloads
  // reaches the server; the downloader and its core end before the
  // dispatch's handles and the server, and the log handler goes last.
  ~ProgramServing();
  ProgramServing(const ProgramServing&) = delete;
  ProgramServing& operator=(const ProgramServing&) = delete;

  std::optional<ProgramDispatch> dispatch;
  std::unique_ptr<runtime::ipc::Server> server;
};

}  // namespace webfetchwork
