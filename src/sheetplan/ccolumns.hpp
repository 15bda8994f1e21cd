// Column labels of a report block as the pace control information lists
// them: CColumn (label and data type, plain storage) and CColumns, the
// list in insertion order.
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

class CColumn : public runtime::Object {
public:
  void Label(std::string_view value) { label_ = value; }
  const std::string& Label() const { return label_; }
  void DataType(std::string_view value) { dataType_ = value; }
  const std::string& DataType() const { return dataType_; }

private:
  std::string label_;
  std::string dataType_;
};

class CColumns : public runtime::Object {
public:
  int32_t Count() const { return items_.Count(); }
  // Empty for a position that does not exist.
  std::shared_ptr<CColumn> Item(const runtime::Variant& vntIndexKey) const;
  std::shared_ptr<CColumn> Add(std::string_view Label, std::string_view DataType);
  std::vector<std::shared_ptr<CColumn>> NewEnum() const;

private:
  runtime::KeyedCollection<std::shared_ptr<CColumn>> items_;
};

}  // namespace sheetplan
