/*
 * Ends serving in a fixed order, even when no server was made.
 */
#include "webfetchwork/program_serving.hpp"

#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/frm_timer.hpp"
#include "webfetchwork/global_mod.hpp"

namespace webfetchwork {

ProgramServing::~ProgramServing() {
  OnAllTimerWindowsUnloaded(nullptr);
  if (server) server->Stop();
  DropDownloader();
  // Left to member destruction, these would outlast the log handler, and the server would go
  // first.
  dispatch.reset();
  server.reset();
  ReleaseLogHandler();
}

}  // namespace webfetchwork
