// The sends of this thread that have not reported their outcome yet. A
// program that mails calls WaitForPendingSends before it ends, so that every
// message it handed over is either accepted or logged as failed:
//
//   client->Send();
//   client.reset();                                  // the send goes on
//   postwire::WaitForPendingSends(std::chrono::seconds{120});
#pragma once

#include "runtime/clock.hpp"

namespace postwire {

// Sends of this thread whose outcome event has not been raised yet.
int PendingSends();

// Runs the thread's event loop until every send of this thread has raised
// its outcome, or the deadline passes; then the sends still going are
// aborted, each raising error 28 (libcurl's time-out), before it returns.
// True when every send ended by itself.
bool WaitForPendingSends(runtime::Clock::TimePoint deadline);
bool WaitForPendingSends(runtime::Clock::Duration timeout);

}  // namespace postwire
