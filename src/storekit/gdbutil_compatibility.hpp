// GDBUtil's client/server compatibility check (see mdbutil_compatibility.hpp).
#pragma once

#include "storekit/mdbutil_compatibility.hpp"

namespace storekit {

struct GDBUtilCompatibility {
  bool IsClientServerCompatible() const { return MDBUtil::IsClientServerCompatible(); }
};

}  // namespace storekit
