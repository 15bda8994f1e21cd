// The classes declared by a dataset's SCHEMA, in declaration order, keyed by
// name without regard to case.
#pragma once

#include <cstdint>
#include <memory>

#include "markupworks/cxmlclassdecl.hpp"
#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "runtime/xml.hpp"

namespace markupworks {

class CXMLClassDecls : public runtime::Object {
public:
  using Entries = runtime::KeyedCollection<std::shared_ptr<CXMLClassDecl>>;

  // Adds under its Name; a name already there (in any case) raises 457.
  std::shared_ptr<CXMLClassDecl> Add(std::shared_ptr<CXMLClassDecl> objNewMember);
  // By position from 1 (a number) or by name; none raises code 19 through the
  // transport's error handler ("Class '<key>' not found in the current schema.").
  std::shared_ptr<CXMLClassDecl> Item(const runtime::Variant& vntIndexKey) const;
  int32_t Count() const { return entries_.Count(); }
  void Remove(const runtime::Variant& vntIndexKey);
  Entries::const_iterator begin() const { return entries_.begin(); }
  Entries::const_iterator end() const { return entries_.end(); }

  // Reads the CLASS children of a SCHEMA element.
  void InitFromDOM(const runtime::xml::Node& element);

private:
  Entries entries_;
};

}  // namespace markupworks
