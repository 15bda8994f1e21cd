// A source of list view rows: a collection of ILVItemObject rows by key or
// 1-based position that can make a new collection of its own kind. The
// connection profile collection derives from it; the members here do
// nothing and answer 0 or nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/variant.hpp"
#include "toolbase/ilvitem_object.hpp"

namespace toolbase {

class ILVItemCollection {
public:
  virtual ~ILVItemCollection() = default;

  // A new collection of the same kind.
  virtual std::shared_ptr<ILVItemCollection> Create() { return nullptr; }
  // Adds the row; an implementer may hand back, in lviObj, the row it stored.
  virtual void Add(std::shared_ptr<ILVItemObject>& /*lviObj*/) {}
  // Removes the row with key or 1-based position v.
  virtual void Delete(const runtime::Variant& /*v*/) {}
  virtual int32_t Count() { return 0; }
  // The row with key or 1-based position v, or nothing.
  virtual std::shared_ptr<ILVItemObject> Item(const runtime::Variant& /*v*/) { return nullptr; }
};

}  // namespace toolbase
