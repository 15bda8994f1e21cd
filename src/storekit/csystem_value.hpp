// CSystemValue: whether one system value (a name with a given value) exists
// on one data server, with where it was asked. Made by CSystemValues.AddNew
// (see csystem_values.hpp) or Clone; the fields are set once and kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/object.hpp"

namespace storekit {

class CSystemValue : public runtime::Object {
public:
  const std::string& Key() const noexcept { return key_; }
  void Key(std::string_view value) { key_ = value; }
  const std::string& Name() const noexcept { return name_; }
  void Name(std::string_view value) { name_ = value; }
  const std::string& Value() const noexcept { return value_; }
  void Value(std::string_view value) { value_ = value; }
  int32_t TimeOut() const noexcept { return timeOut_; }
  void TimeOut(int32_t value) noexcept { timeOut_ = value; }
  // Empty when the process's own server was asked.
  const std::string& ServerName() const noexcept { return serverName_; }
  void ServerName(std::string_view value) { serverName_ = value; }
  int32_t PortId() const noexcept { return portId_; }
  void PortId(int32_t value) noexcept { portId_ = value; }
  bool Exists() const noexcept { return exists_; }
  void Exists(bool value) noexcept { exists_ = value; }

  std::shared_ptr<CSystemValue> Clone() const { return std::make_shared<CSystemValue>(*this); }

private:
  std::string key_;
  std::string name_;
  std::string value_;
  int32_t timeOut_ = 0;
  std::string serverName_;
  int32_t portId_ = 0;
  bool exists_ = false;
};

}  // namespace storekit
