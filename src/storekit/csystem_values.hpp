// CSystemValues: system values keyed by name and value (and host and port
// when asked on another server), each asked of the server once and kept,
// true or false. GDBUtil.SystemValueExists keeps one per thread as its cache.
//
//   CSystemValues values;
//   values.AddNew("EnableNHighAttempts", "True")->Exists();   // key "EnableNHighAttempts.True"
//   values.AddNew("A", "1", "dbhost", 7);                     // key "A.1:dbhost:7"
//
// Keys compare without regard to letter case; positions count from 1 in the
// order of adding.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "storekit/csystem_value.hpp"

namespace storekit {

class CSystemValues : public runtime::Object {
public:
  using Members = runtime::KeyedCollection<std::shared_ptr<CSystemValue>>;

  // Name "." Value, then ":" host ":" port when a host is given.
  static std::string KeyOf(std::string_view sName, std::string_view sValue, std::string_view sHostName,
                           int32_t nPortNumber);

  // Clones of the members named sName exactly (letter case counts) and,
  // when sServerName is not empty, asked on that server and port.
  std::shared_ptr<CSystemValues> Values(const runtime::Variant& sName, int32_t nPortId = 0,
                                        std::string_view sServerName = {}) const;
  // Adds sv under its Key unless that key is there already (then nothing).
  void AddValue(const std::shared_ptr<CSystemValue>& sv);
  bool Exists(std::string_view sKey) const;
  // Asks the server (through ExecuteQuery, so a failure is shown and logged
  // and counts as not existing) and adds the answer; a key that is there
  // already raises 457 after the question and changes nothing.
  std::shared_ptr<CSystemValue> AddNew(std::string_view sName, std::string_view sValue,
                                       std::string_view sHostName = {}, int32_t nPortNumber = 0,
                                       std::string_view sUserName = {}, std::string_view sPassword = {},
                                       int32_t nTimeOut = 0);
  // By key text or position; Nothing when there is none.
  std::shared_ptr<CSystemValue> Item(const runtime::Variant& vntIndexKey) const;
  int32_t Count() const { return members_.Count(); }
  // By key text (5 when missing) or position (9 when out of range).
  void Remove(const runtime::Variant& vntIndexKey);

  Members::const_iterator begin() const { return members_.begin(); }
  Members::const_iterator end() const { return members_.end(); }

private:
  Members members_;
};

}  // namespace storekit
