// GDBUtil's connection factories (see mdbutil_connections.hpp).
#pragma once

#include <memory>
#include <string_view>

#include "storekit/cconnection.hpp"
#include "storekit/mdbutil_connections.hpp"

namespace storekit {

// Holds no state of its own, so its members can be const and the mixin adds nothing to GDBUtil
// that needs setting up.
struct GDBUtilConnections {
  std::shared_ptr<CConnection> CreateSMConnection(const std::shared_ptr<toolbase::CProfile>& oPfl,
                                                  std::string_view sDestPath, std::string_view sMachineName) const {
    return MDBUtil::CreateSMConnection(oPfl, sDestPath, sMachineName);
  }
  // Takes and returns shared pointers, so the caller shares ownership of the result.
  std::shared_ptr<CConnection> CopyConnection(const std::shared_ptr<CConnection>& oConnection) const {
    return MDBUtil::CopyConnection(oConnection);
  }
};

}  // namespace storekit
