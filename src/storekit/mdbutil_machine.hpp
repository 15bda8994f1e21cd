// What the database utilities know of the installation and of this machine:
// the install folder and three feature switches from the product's Setup key
// (HKEY_LOCAL_MACHINE, written by the installer only), the machine's
// identifier in the server table PM_ClientMachine (its row made on first
// use), three plain connection texts, and the closing of the process's
// data-server connection. All values belong to the calling thread.
//
//   MDBUtil::LoadMachineInfo();          // DBUtil error 1 without an install folder
//   const int32_t id = MDBUtil::MachineId();
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace storekit::MDBUtil {

// Reads "AppRootFolder" and the switches "SubclassingOn" (default True),
// "IncludeDSMonitor" (True) and "IncludeAddInManager" (False) from the
// Setup key and hands the folder, ending in "\", to
// GUtility.SetAppInstallPath. A missing key, Setup key or folder raises DBUtil
// error 1 naming the product (the switches keep their values when a key is
// missing).
void LoadMachineInfo();
// The stored switches; False before LoadMachineInfo.
bool IsSubclassingOn();
bool IncludeDSMonitor();
bool IncludeAddInManager();

// The identifier of this domain and machine name, read once and kept; the
// row is inserted when there is none. 0 (not kept) when it cannot be read;
// a failing insert raises as ExecuteRequest does.
int32_t MachineId();
// DBUtil error 4 when MachineId gives 0.
void LoadMachineId();
// Closes the process's data-server connection; errors are ignored.
void ShutdownDBConnection();

std::string DBConnectionName();
void DBConnectionName(std::string_view value);
std::string DBConnectionUID();
void DBConnectionUID(std::string_view value);
std::string DBConnectionPWD();
void DBConnectionPWD(std::string_view value);

}  // namespace storekit::MDBUtil
