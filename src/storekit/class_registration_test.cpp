// The creatable classes by ProgID.
#include "storekit/class_registration.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "runtime/class_registry.hpp"
#include "runtime/testing/errors.hpp"
#include "storekit/cdbliteral.hpp"
#include "storekit/cdbstring.hpp"
#include "storekit/cerror_object.hpp"

namespace storekit {

namespace {

TEST(ClassRegistration, CreatableClassesByProgId) {
  RegisterClasses();
  // The repeated call must neither raise an error nor disturb the entries made by the first.
  RegisterClasses();
  EXPECT_NE(std::dynamic_pointer_cast<CErrorObject>(runtime::CreateObject("Storekit.CErrorObject")), nullptr);
  // Written in lower case on purpose: a ProgID is found without regard to letter case.
  EXPECT_NE(std::dynamic_pointer_cast<CDBLiteral>(runtime::CreateObject("storekit.cdbliteral")), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<CDBString>(runtime::CreateObject("Storekit.CDBString")), nullptr);
  // RegisterClasses has no entry for these names, so creating them must fail with the registry's
  // own error and not return Nothing.
  for (const char* internal : {"Storekit.CConnection", "Storekit.CSystemValues", "Storekit.CTablesExist"}) {
    EXPECT_EQ(runtime::testing::ErrorOf([&] { runtime::CreateObject(internal); }), runtime::errCannotCreateObject)
        << internal << " is made by the library only";
  }
}

}  // namespace
}  // namespace storekit
