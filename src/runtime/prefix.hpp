// Where all per-user state lives: $NERIMO_PREFIX, by default ~/.nerimo.
// A test or a second user gets a private world by setting that one variable.
#pragma once

#include <filesystem>
#include <string_view>

namespace runtime {

// The prefix folder, created (mode 0700) when missing. Read from the
// environment at every call, so a test can switch prefixes.
std::filesystem::path Prefix();

// $NERIMO_PREFIX/run, the folder of the servers' sockets and lock files,
// created with mode 0700.
std::filesystem::path RunDir();

// A program of the suite (a server that clients start): in $NERIMO_BIN_DIR
// when set, else in the folder of the running executable.
std::filesystem::path ProgramPath(std::string_view name);

}  // namespace runtime
