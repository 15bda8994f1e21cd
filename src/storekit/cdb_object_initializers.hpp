// Client objects that set themselves up against the database register with
// the thread's registry and are initialised together:
//
//   class MyCache : public storekit::IDBObjectInitializer {
//     void Initialize() override { ... }
//   };
//   GDBUtil.RegisterDBObjectInitializer(cache);
//   GDBUtil.DBObjectInitializers()->Initialize();   // every one, in order
//
// An object registered twice is initialised twice; the first error ends
// Initialize and reaches the caller. Nothing is ever unregistered, and a
// registry made by a client (its ProgID) stays empty: only the library adds.
#pragma once

#include <memory>
#include <vector>

#include "runtime/object.hpp"

namespace storekit {

class IDBObjectInitializer : public runtime::Object {
public:
  // Does nothing here.
  virtual void Initialize() {}
};

class CDBObjectInitializers;

namespace MDBUtil {
void RegisterDBObjectInitializer(const std::shared_ptr<IDBObjectInitializer>& dboi);
}

class CDBObjectInitializers : public runtime::Object {
public:
  using Items = std::vector<std::shared_ptr<IDBObjectInitializer>>;

  void Initialize() const;
  // NewEnum: the registered objects in order of registration.
  Items::const_iterator begin() const noexcept { return items_.begin(); }
  Items::const_iterator end() const noexcept { return items_.end(); }

private:
  friend void MDBUtil::RegisterDBObjectInitializer(const std::shared_ptr<IDBObjectInitializer>& dboi);
  void Add(const std::shared_ptr<IDBObjectInitializer>& item) { items_.push_back(item); }

  Items items_;
};

namespace MDBUtil {
// The thread's registry, made empty on first use.
const std::shared_ptr<CDBObjectInitializers>& DBObjectInitializers();
}  // namespace MDBUtil

}  // namespace storekit
