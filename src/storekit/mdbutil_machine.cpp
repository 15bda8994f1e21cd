/*
 * Loads the installation settings from the registry, looks up or creates this machine's row in
 * PM_ClientMachine, and holds the connection texts. Everything lives in one record per thread, so
 * a new thread starts with False switches, identifier 0 and empty texts until it loads or sets its
 * own. The settings come from LoadMachineInfo, while the identifier is fetched through the query
 * routines the first time MachineId is asked.
 */
#include "storekit/mdbutil_machine.hpp"

#include <memory>

#include "markupworks/gxmlproc.hpp"
#include "runtime/com_error.hpp"
#include "storekit/mdbutil_errors.hpp"
#include "storekit/mdbutil_literals.hpp"
#include "storekit/mdbutil_queries.hpp"
#include "toolbase/cregistry_key.hpp"
#include "toolbase/gutility.hpp"

namespace storekit::MDBUtil {

namespace {

struct MachineState {
  bool subclassingOn = false;
  bool includeDSMonitor = false;
  bool includeAddInManager = false;
  int32_t machineId = 0;
  std::string connectionName;
  std::string connectionUID;
  std::string connectionPWD;
};

// The record is built on a thread's first call and lasts until that thread ends. No lock is
// needed, since no two threads get the same one.
MachineState& State() {
  thread_local MachineState state;
  return state;
}

// The INSERT in MachineId builds its two values with the same DBStr calls, so the second lookup
// can match the row just written.
std::string MachineIdQuery() {
  return "SELECT Id FROM PM_ClientMachine WHERE Domain = " + DBStr(toolbase::GUtility.DomainName())->Value() +
         " AND MachineName = " + DBStr(toolbase::GUtility.MachineName())->Value();
}

}  // namespace

void LoadMachineInfo() {
  MachineState& state = State();
  std::string folder;
  toolbase::CRegistryKey product;
  // If either key is missing, folder stays empty and the check below raises. The switches are
  // stored before that check, so they change even when only the folder is missing.
  if (product.Load(toolbase::MUtility::kMachineRootKey)) {
    if (const std::shared_ptr<toolbase::CRegistryKey> setup = product.SubKey("Setup")) {
      folder = setup->LoadString("AppRootFolder", "");
      state.subclassingOn = setup->LoadBoolean("SubclassingOn", true);
      state.includeDSMonitor = setup->LoadBoolean("IncludeDSMonitor", true);
      state.includeAddInManager = setup->LoadBoolean("IncludeAddInManager", false);
    }
  }
  if (folder.empty()) RaiseError(dbuProductInstallationError, "LoadMachineInfo", {toolbase::GUtility.ProductName()});
  // The empty case has already raised, so back() has a character to read. "C:\App" becomes
  // "C:\App\", and a folder already ending in a backslash is left alone.
  if (folder.back() != '\\') folder += '\\';
  toolbase::GUtility.SetAppInstallPath(folder);
}

bool IsSubclassingOn() { return State().subclassingOn; }
bool IncludeDSMonitor() { return State().includeDSMonitor; }
bool IncludeAddInManager() { return State().includeAddInManager; }

int32_t MachineId() {
  MachineState& state = State();
  // 0 stands for "not known yet", so a lookup that ended in 0 is tried again on the next call.
  if (state.machineId != 0) return state.machineId;
  int32_t id = ExecuteQueryReturningLong(MachineIdQuery(), 0);
  if (id == 0) {
    ExecuteRequest("INSERT INTO PM_ClientMachine (Id, Domain, MachineName) VALUES (SQ_ClientMachine.NEXTVAL," +
                   DBStr(toolbase::GUtility.DomainName())->Value() + "," +
                   DBStr(toolbase::GUtility.MachineName())->Value() + ")");
    // The INSERT takes its Id from the sequence on the server and hands nothing back, so the new
    // number has to be read with a second lookup.
    id = ExecuteQueryReturningLong(MachineIdQuery(), 0);
  }
  state.machineId = id;
  return id;
}

void LoadMachineId() {
  if (MachineId() == 0) RaiseError(dbuMachineIdError, "LoadMachineId");
}

void ShutdownDBConnection() {
  try {
    markupworks::GXMLProc.CloseSocket();
  } catch (const runtime::ComError&) {
    // Closing is best effort: the connection is being given up either way.
  }
}

std::string DBConnectionName() { return State().connectionName; }
void DBConnectionName(std::string_view value) { State().connectionName = value; }
std::string DBConnectionUID() { return State().connectionUID; }
void DBConnectionUID(std::string_view value) { State().connectionUID = value; }
std::string DBConnectionPWD() { return State().connectionPWD; }
void DBConnectionPWD(std::string_view value) { State().connectionPWD = value; }

}  // namespace storekit::MDBUtil
