// GDBUtil's error members (see mdbutil_errors.hpp).
#pragma once

#include <memory>

#include "storekit/cerror_object.hpp"
#include "storekit/mdbutil_errors.hpp"

namespace storekit {

// Both objects are handed out as references to shared pointers. Copy the pointer to keep the
// object; gdbutil_test.cpp checks that another thread gets a different error object.
struct GDBUtilErrors {
  void ClearConnectionError() const { MDBUtil::ClearConnectionError(); }
  bool CheckConnectionError() const { return MDBUtil::CheckConnectionError(); }
  const std::shared_ptr<CErrorObject>& DBUtilErrorObject() const { return MDBUtil::DBUtilErrorObject(); }
  const std::shared_ptr<toolbase::CErrorHandler>& DBUtilErrorHandler() const {
    return MDBUtil::DBUtilErrorHandler();
  }
};

}  // namespace storekit
