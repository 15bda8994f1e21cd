// GDBUtil's object initializer members (see cdb_object_initializers.hpp).
#pragma once

#include <memory>

#include "storekit/cdb_object_initializers.hpp"

namespace storekit {

// The collection is returned by reference. Each thread has its own, and repeated calls on one
// thread return the same object, as gdbutil_test.cpp checks.
struct GDBUtilInitializers {
  const std::shared_ptr<CDBObjectInitializers>& DBObjectInitializers() const {
    return MDBUtil::DBObjectInitializers();
  }
  void RegisterDBObjectInitializer(const std::shared_ptr<IDBObjectInitializer>& dboi) const {
    MDBUtil::RegisterDBObjectInitializer(dboi);
  }
};

}  // namespace storekit
