// CTableExists (library-internal): one cached answer of an existence check,
// with what was asked. A procedure check keeps the package in TableName and
// the procedure in FieldName.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/object.hpp"

namespace storekit {

class CTableExists : public runtime::Object {
public:
  const std::string& TableName() const noexcept { return tableName_; }
  void TableName(std::string_view value) { tableName_ = value; }
  const std::string& FieldName() const noexcept { return fieldName_; }
  void FieldName(std::string_view value) { fieldName_ = value; }
  const std::string& ServerName() const noexcept { return serverName_; }
  void ServerName(std::string_view value) { serverName_ = value; }
  int32_t PortId() const noexcept { return portId_; }
  void PortId(int32_t value) noexcept { portId_ = value; }
  // Kept with the answer; nothing reads it and no answer expires.
  int32_t TimeOut() const noexcept { return timeOut_; }
  void TimeOut(int32_t value) noexcept { timeOut_ = value; }
  bool Exists() const noexcept { return exists_; }
  void Exists(bool value) noexcept { exists_ = value; }

private:
  std::string tableName_;
  std::string fieldName_;
  std::string serverName_;
  int32_t portId_ = 0;
  int32_t timeOut_ = 0;
  bool exists_ = false;
};

}  // namespace storekit
