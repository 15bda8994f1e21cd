// Starting a program that lives on by itself: the per-user servers (the log
// writer, the fetch engine, the spreadsheet program) are started this way by
// the first client that needs one, and outlive it.
//
//   runtime::StartDetached(ProgramPath("noteledger"), {}, RunDir() / "noteledger.err");
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace runtime {

// Starts `program` with `args` (those after argv[0]) detached from this
// process: in a session of its own, a child of init rather than of this
// process (so nobody here has to wait for it), with standard input and output
// on /dev/null, standard error appended to `errorLog`, and none of this
// process's other descriptors. Returns its process id once it runs the
// program. Raises 53 when the program is missing, 70 when it may not be run,
// and 75 for any other failure to start it.
int64_t StartDetached(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& errorLog);

}  // namespace runtime
