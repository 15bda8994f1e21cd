// CTablesExist (library-internal): the existence cache, answers keyed by
// what was asked. The kind of check is part of the key, so a column check
// of column B in table A and a procedure check of procedure B in package A
// keep separate answers; after it come the names, then the host and port
// when a host was given. Keys compare without regard to letter case.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "storekit/ctable_exists.hpp"

namespace storekit {

enum class ExistenceCheck { Table, Column, Procedure };

class CTablesExist : public runtime::Object {
public:
  using Entries = runtime::KeyedCollection<std::shared_ptr<CTableExists>>;

  static std::string KeyOf(ExistenceCheck kind, std::string_view sTableName, std::string_view sFieldName,
                           std::string_view sServerName, int32_t nPortId);

  // A new answer under its key (457 when the key is there already).
  std::shared_ptr<CTableExists> Add(ExistenceCheck kind, std::string_view sTableName, bool fExists,
                                    std::string_view sFieldName, std::string_view sServerName, int32_t nPortId,
                                    int32_t nTimeOut);
  // By key text or position from 1; Nothing when there is none.
  std::shared_ptr<CTableExists> Item(const runtime::Variant& vntIndexKey) const;
  int32_t Count() const { return entries_.Count(); }
  void Remove(const runtime::Variant& vntIndexKey);

  Entries::const_iterator begin() const { return entries_.begin(); }
  Entries::const_iterator end() const { return entries_.end(); }

private:
  Entries entries_;
};

}  // namespace storekit
