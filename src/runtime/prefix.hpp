// Where all per-user state lives: $NERIMO_PREFIX, by default ~/.nerimo.
// A test or a second user gets a private world by setting that one variable.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace runtime {

// The prefix folder, created with mode 0700 when missing; an existing one keeps
// its mode. Read from the environment at every call, so a test can switch
// prefixes. Raises 75 when the prefix is not a directory of this user.
std::filesystem::path Prefix();

// `folder`, created with mode 0700 when missing (its parent is not created)
// and kept at mode 0700. Raises 75, naming the folder and the reason, when it
// cannot be created, is not a directory of this user (a symbolic link is
// refused) or cannot be made private.
std::filesystem::path PrivateFolder(const std::filesystem::path& folder);

// The user's folder in the temporary folder ($TMPDIR, else /tmp), kept at mode
// 0700: "nerimo-<uid>" when that name is this user's own directory (mode 0700
// is set on one only readable by others). As anyone can take that name first,
// when it is foreign (a link, not a directory, another user's, or writable by
// group or others) a fresh folder "nerimo-<uid>-XXXXXX" is made beside it and
// `note` says so, for the caller's log. Raises 75 when neither can be had.
struct UserTempFolder {
  std::filesystem::path path;
  std::string note;  // empty when the fixed name is used
};
UserTempFolder PrivateTempFolder();

// $NERIMO_PREFIX/run, the PrivateFolder of the servers' sockets and lock files.
std::filesystem::path RunDir();

// A program of the suite (a server that clients start): in $NERIMO_BIN_DIR
// when set, else in the folder of the running executable.
std::filesystem::path ProgramPath(std::string_view name);

}  // namespace runtime
