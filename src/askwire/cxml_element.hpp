// CXML_Element: a named element that owns its attribute list, an
// NXML_Attributes made with it. It only holds data.
//
//   auto element = std::make_shared<CXML_Element>();
//   element->Name("DATAMEMBER");
//   element->AddAttribute("Name", "TASK_ID");     // key "0" in Attributes()
//   element->RemoveAttribute(runtime::Variant(0));
//
// The attribute list's errors (457, 5) reach the caller unchanged.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "askwire/cxml_attribute.hpp"
#include "askwire/nxml_attributes.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace askwire {

class CXML_Element : public runtime::Object {
public:
  const std::string& Name() const noexcept { return name_; }
  void Name(std::string_view value) { name_ = value; }
  const std::shared_ptr<NXML_Attributes>& Attributes() const noexcept { return attributes_; }
  // Attributes()->Add: without a key, the list's count is the key.
  std::shared_ptr<CXML_Attribute> AddAttribute(std::string_view sName, std::string_view sValue,
                                               const std::optional<runtime::Variant>& vKey = std::nullopt) {
    return attributes_->Add(sName, sValue, vKey);
  }
  void RemoveAttribute(const runtime::Variant& vKey) { attributes_->Remove(vKey); }

private:
  std::string name_;
  std::shared_ptr<NXML_Attributes> attributes_ = std::make_shared<NXML_Attributes>();
};

}  // namespace askwire
