// Report fields to hide: CHideField (a field number as text) and
// CHideFields, in insertion order; the same number may stand twice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace sheetplan {

class CHideField : public runtime::Object {
public:
  void FieldNum(std::string_view value) { fieldNum_ = value; }
  const std::string& FieldNum() const { return fieldNum_; }

private:
  std::string fieldNum_;
};

class CHideFields : public runtime::Object {
public:
  int32_t Count() const { return items_.Count(); }
  // Empty for a position that does not exist.
  std::shared_ptr<CHideField> Item(const runtime::Variant& vntIndexKey) const;
  std::shared_ptr<CHideField> Add(std::string_view FieldNum);
  std::vector<std::shared_ptr<CHideField>> NewEnum() const;

private:
  runtime::KeyedCollection<std::shared_ptr<CHideField>> items_;
};

}  // namespace sheetplan
