// What the engine and its command-line client both know of the statuses the
// engine keeps to write later: where it keeps them and how long an idle
// engine stays to write them. Header-only: the client only reads these.
#pragma once

#include <chrono>
#include <filesystem>

#include "runtime/prefix.hpp"

namespace webfetchwork {

// The journal file: $NERIMO_PREFIX/webfetchwork-open-runs.json, mode 0600,
// replaced whole at every change.
inline std::filesystem::path RunJournalPath() { return runtime::Prefix() / "webfetchwork-open-runs.json"; }

// How long an idle engine stays to write the statuses it keeps for a data
// server it could not reach, at its queue ticks; the next login writes what
// is left after that.
inline constexpr std::chrono::minutes kKeptStatusWait{10};

}  // namespace webfetchwork
