// One recipient of a message: name, address and kind.
#pragma once

#include <cstdint>
#include <string>

namespace postwire {

enum ERecipientType : int32_t {
  eTo = 1,   // main recipient
  eCC = 2,   // copy
  eBCC = 3,  // blind copy
};

class CRecipient {
public:
  const std::string& Name() const noexcept { return name_; }
  void Name(std::string value) { name_ = std::move(value); }
  const std::string& Address() const noexcept { return address_; }
  void Address(std::string value) { address_ = std::move(value); }
  ERecipientType EType() const noexcept { return eType_; }
  void EType(ERecipientType value) noexcept { eType_ = value; }

private:
  std::string name_;
  std::string address_;
  ERecipientType eType_ = eTo;
};

}  // namespace postwire
