// The spreadsheet application program (reportmacros/sheetapp.hpp).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>

#include "reportmacros/macro_folder.hpp"
#include "reportmacros/sheetapp.hpp"
#include "runtime/program_args.hpp"
#include "runtime/system_printer.hpp"

int main(int argc, char** argv) {
  CLI::App cli{"The spreadsheet application: serves one application to its clients and runs the report macros."};
  std::string service;
  std::string installFolder;
  cli.add_option("--service", service, "the ipc service to serve under");
  cli.add_option("--install-macros", installFolder, "install the macro folder into this install folder and exit");
  cli.set_version_flag("--version", "sheetapp " + std::string(runtime::ProjectVersion()));
  cli.footer("Example:\n  sheetapp --install-macros \"$NERIMO_PREFIX/drive_c/Program Files/Viz 2.1 Odivuro Zazivoz\"\n"
             "(fetchwork setup runs this; the engine starts sheetapp --service NAME itself)");
  CLI11_PARSE(cli, argc, argv);
  try {
    if (!installFolder.empty()) {
      reportmacros::InstallMacroFolder(installFolder);
      return 0;
    }
    if (service.empty()) {
      std::fprintf(stderr, "sheetapp: --service or --install-macros is needed\n");
      return 2;
    }
    runtime::ui::InstallSystemPrinter();
    return reportmacros::RunSheetApp(service);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sheetapp: %s\n", e.what());
    return 1;
  }
}
