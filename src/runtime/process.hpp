// Starting other programs: a program that lives on by itself (the per-user
// servers, the log writer, the fetch engine, the spreadsheet program, are
// started this way by the first client that needs one, and outlive it), or a
// system tool run to its end (the print spooler's `lp`).
//
//   runtime::StartDetached(ProgramPath("noteledger"), {}, RunDir() / "noteledger.err");
//   runtime::ToolRun run = runtime::RunToEnd("lp", {"-d", "Office"}, text, std::chrono::seconds(60));
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

// Starts `program` with `args` (those after argv[0]) detached from this
// process: in a session of its own, a child of init rather than of this
// process (so nobody here has to wait for it), with standard input and output
// on /dev/null, standard error appended to `errorLog`, and none of this
// process's other descriptors. Returns its process id once it runs the
// program. Raises 53 when the program is missing, 70 when it may not be run,
// and 75 for any other failure to start it. With `largePageHeap`, glibc's
// malloc in the program asks for large pages for its heap
// (glibc.malloc.hugetlb=1 added to GLIBC_TUNABLES, unless the user named
// that setting): for a server that holds whole answers. The programs it
// starts in turn get the user's GLIBC_TUNABLES back.
// GLIBC_TUNABLES `tunables` with glibc's malloc told to ask for large pages
// for the heap, unless they name that setting already: what a program
// started with `largePageHeap` gets.
std::string LargePageTunables(std::string_view tunables);

int64_t StartDetached(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& errorLog, bool largePageHeap = false);

struct ToolRun {
  int exitCode = 0;    // 128 + the signal number when a signal ended it
  std::string output;  // standard output and error, as written
};

// Runs `program` (looked up on PATH when it names no folder) with `args`,
// its standard input reading `input`, and waits for its end. Raises 53 when
// the program is missing, 70 when it may not be run, 75 for any other
// failure to start it, and 75 when it has not ended within `deadline` (it
// is killed then).
ToolRun RunToEnd(const std::string& program, const std::vector<std::string>& args, std::string_view input,
                 std::chrono::milliseconds deadline);

}  // namespace runtime
