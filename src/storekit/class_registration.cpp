/*
 * Enters the library's creatable classes in the runtime's class registry, each under its
 * "Storekit." name with a factory that makes a new default-constructed object per call, so that
 * callers need only the name.
 */
#include "storekit/class_registration.hpp"

#include <memory>

#include "runtime/class_registry.hpp"
#include "storekit/cdb_object_initializers.hpp"
#include "storekit/cdbliteral.hpp"
#include "storekit/cdbstring.hpp"
#include "storekit/cerror_object.hpp"

namespace storekit {

void RegisterClasses() {
  runtime::RegisterClass("Storekit.CErrorObject", [] { return std::make_shared<CErrorObject>(); });
  runtime::RegisterClass("Storekit.CDBLiteral", [] { return std::make_shared<CDBLiteral>(); });
  runtime::RegisterClass("Storekit.CDBString", [] { return std::make_shared<CDBString>(); });
  runtime::RegisterClass("Storekit.CDBObjectInitializers", [] { return std::make_shared<CDBObjectInitializers>(); });
}

}  // namespace storekit
