// The `fetchwork` command line (doc/fetchwork.md): profiles in the registry,
// and commands that log in to the WebFetchwork program and call its
// downloader. Data goes to standard output, messages and the engine's events
// to standard error.
//
//   int main(int argc, char** argv) { return fetchwork::Run(argc, argv); }
#pragma once

namespace fetchwork {

// Runs one command; the result is the process's exit code: 0 success, 1 the
// request failed, 2 wrong usage, 3 the program or the data server cannot be
// reached, 130 interrupted.
int Run(int argc, char** argv);

}  // namespace fetchwork
