// The spreadsheet application program (reportmacros/sheetapp.hpp).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "reportmacros/macro_folder.hpp"
#include "reportmacros/sheetapp.hpp"
#include "runtime/program_args.hpp"
#include "runtime/system_printer.hpp"

// Exits with 0 after an install, 1 after an exception, and otherwise with the code from argument
// parsing, the usage error or RunSheetApp.
int main(int argc, char** argv) {
  const runtime::ProgramAbout about{
      "sheetapp", "The spreadsheet application: serves one application to its clients and runs the report macros.",
      "sheetapp --install-macros \"$NERIMO_PREFIX/drive_c/Program Files/Viz 2.1 Odivuro Zazivoz\"\n"
      "  (fetchwork setup runs this; the engine starts sheetapp --service NAME itself)"};
  CLI::App cli;
  // The options write into these two strings by reference while parsing. An empty string
  // afterwards means the option was not given.
  std::string service;
  std::string installFolder;
  cli.add_option("--service", service, "the ipc service to serve under")->type_name("NAME");
  cli.add_option("--install-macros", installFolder, "install the macro folder into this install folder and exit")
      ->type_name("FOLDER");
  // A value here means parsing has already settled the run, and it is the exit code.
  if (const std::optional<int> ended = runtime::ParseProgramArgs(cli, about, argc, argv)) return *ended;
  // Installing ends the program; a service asked for beside it would never run.
  if (!installFolder.empty() && !service.empty()) {
    return runtime::UsageError(about, "--service and --install-macros cannot be given together");
  }
  try {
    if (!installFolder.empty()) {
      reportmacros::InstallMacroFolder(installFolder);
      return 0;
    }
    if (service.empty()) return runtime::UsageError(about, "--service or --install-macros is needed");
    // The printer must be in place before serving starts, since macros print from inside
    // RunSheetApp. An install needs none and has returned by now.
    runtime::ui::InstallSystemPrinter();
    return reportmacros::RunSheetApp(service);
  } catch (const std::exception& e) {
    // Failures of the install and of the service both end here as one line on stderr.
    std::fprintf(stderr, "sheetapp: %s\n", e.what());
    return 1;
  }
}
