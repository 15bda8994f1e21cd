// The program sheetapp: one spreadsheet application in a process of its own,
// served to its clients over runtime::ipc (spreadsheet/application_server.hpp)
// with the report macros registered, as CreateObject("Excel.Application")
// starts it (spreadsheet/remote.hpp).
//
//   sheetapp --service NAME          serve under the ipc service NAME
//   sheetapp --install-macros FOLDER install the macro folder and exit
//
// It registers the classes the macros create by ProgID (Sheetplan, Bookkit,
// Bookforge, Postwire) at start, and serves until its last client has gone
// or its "XLMAIN" window gets a close request; then it waits for the mails
// still being sent. NERIMO_SHEETAPP_REJECT_INTERACTIVE=n refuses the next n
// Interactive sets as a busy application does (a test's switch).
#pragma once

#include <string>

namespace reportmacros {

// Serves under `service` until the end; the process's exit code.
int RunSheetApp(const std::string& service);

}  // namespace reportmacros
