// CXML_Error: the fields of one server error answer. The thread's record
// (GXML_Query.XMLError) is refilled by every ERROR answer the thread gets;
// its properties are also reachable by name, as the answer check sets them:
//
//   std::vector<runtime::Variant> value{"942"};
//   record->Invoke("code", value);            // Code = 942
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace askwire {

class CXML_Error : public runtime::Object {
public:
  CXML_Error() { Clear(); }

  const std::string& Message() const noexcept { return message_; }
  void Message(std::string_view value) { message_ = value; }
  const std::string& Context() const noexcept { return context_; }
  void Context(std::string_view value) { context_ = value; }
  const std::string& Originator() const noexcept { return originator_; }
  void Originator(std::string_view value) { originator_ = value; }
  int32_t Code() const noexcept { return code_; }
  void Code(int32_t value) noexcept { code_ = value; }
  const std::string& Data() const noexcept { return data_; }
  void Data(std::string_view value) { data_ = value; }
  const std::string& VendorMessage() const noexcept { return vendorMessage_; }
  void VendorMessage(std::string_view value) { vendorMessage_ = value; }

  // Every text empty, Code 0.
  void Clear();

  // The properties by name (any letter case): no argument reads, one
  // argument sets (a text converted as the platform converts; Code takes a
  // number or number text, else 13 or 6). Clear takes no argument. Other
  // names raise 438, wrong argument counts 450.
  runtime::Variant Invoke(std::string_view member, std::vector<runtime::Variant>& args) override;

private:
  std::string message_;
  std::string context_;
  std::string originator_;
  int32_t code_ = 0;
  std::string data_;
  std::string vendorMessage_;
};

}  // namespace askwire
