// GDBUtil's installation and machine identity members (see
// mdbutil_machine.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storekit/mdbutil_machine.hpp"

namespace storekit {

// The members are const even where they change something, such as the connection setters, because
// the values live behind MDBUtil and not in this object.
struct GDBUtilMachine {
  void LoadMachineInfo() const { MDBUtil::LoadMachineInfo(); }
  bool IsSubclassingOn() const { return MDBUtil::IsSubclassingOn(); }
  bool IncludeDSMonitor() const { return MDBUtil::IncludeDSMonitor(); }
  bool IncludeAddInManager() const { return MDBUtil::IncludeAddInManager(); }
  int32_t MachineId() const { return MDBUtil::MachineId(); }
  void LoadMachineId() const { MDBUtil::LoadMachineId(); }
  void ShutdownDBConnection() const { MDBUtil::ShutdownDBConnection(); }
  // The getter and setter share one name and are told apart by the argument: without one it reads,
  // with one it sets. The getter returns its own string, so a later set does not alter a text
  // already fetched.
  std::string DBConnectionName() const { return MDBUtil::DBConnectionName(); }
  void DBConnectionName(std::string_view value) const { MDBUtil::DBConnectionName(value); }
  std::string DBConnectionUID() const { return MDBUtil::DBConnectionUID(); }
  void DBConnectionUID(std::string_view value) const { MDBUtil::DBConnectionUID(value); }
  std::string DBConnectionPWD() const { return MDBUtil::DBConnectionPWD(); }
  void DBConnectionPWD(std::string_view value) const { MDBUtil::DBConnectionPWD(value); }
};

}  // namespace storekit
