// bin/fetchwork: the command-line front end of the WebFetchwork program
// (doc/fetchwork.md).
#include "fetchwork/command_line.hpp"

int main(int argc, char** argv) { return fetchwork::Run(argc, argv); }
