#include "storekit/cdb_object_initializers.hpp"

namespace storekit {

void CDBObjectInitializers::Initialize() const {
  // A copy: an initializer may register another one meanwhile.
  const Items items = items_;
  for (const auto& item : items) {
    if (item) item->Initialize();
  }
}

namespace MDBUtil {

const std::shared_ptr<CDBObjectInitializers>& DBObjectInitializers() {
  thread_local const std::shared_ptr<CDBObjectInitializers> registry = std::make_shared<CDBObjectInitializers>();
  return registry;
}

void RegisterDBObjectInitializer(const std::shared_ptr<IDBObjectInitializer>& dboi) {
  DBObjectInitializers()->Add(dboi);
}

}  // namespace MDBUtil

}  // namespace storekit
