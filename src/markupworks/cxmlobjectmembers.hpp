// The values of a dataset object given in the member form, in document
// order, keyed by name without regard to case.
#pragma once

#include <cstdint>
#include <memory>

#include "markupworks/cxmlobjectmember.hpp"
#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "runtime/xml.hpp"

namespace markupworks {

class CXMLClassDecl;

class CXMLObjectMembers : public runtime::Object {
public:
  using Entries = runtime::KeyedCollection<std::shared_ptr<CXMLObjectMember>>;

  // Adds under its Name; any failure (a name already there) raises 18.
  std::shared_ptr<CXMLObjectMember> Add(std::shared_ptr<CXMLObjectMember> objNewMember);
  // By position from 1 (a number) or by name; none raises 17.
  std::shared_ptr<CXMLObjectMember> Item(const runtime::Variant& vIndexKey) const;
  int32_t Count() const { return entries_.Count(); }
  void Remove(const runtime::Variant& vIndexKey);
  Entries::const_iterator begin() const { return entries_.begin(); }
  Entries::const_iterator end() const { return entries_.end(); }

  // Every member, in order, as a MEMBER element appended to elemParent.
  void DOMify(const runtime::xml::Node& elemParent, const runtime::xml::Document& objDOMDocument) const;

  // Reads the MEMBER children of an OBJECT element.
  void InitFromDOM(const runtime::xml::Node& element, const CXMLClassDecl& classDecl);

private:
  Entries entries_;
};

}  // namespace markupworks
