// The data members declared by a dataset class, in declaration order, keyed
// by name without regard to case. Find gives a member's position for the
// by-name access to an object's fields.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "markupworks/cxmldatamemberdecl.hpp"
#include "runtime/com_error.hpp"
#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "runtime/xml.hpp"

namespace markupworks {

class CXMLDataMemberDecls : public runtime::Object {
public:
  using Entries = runtime::KeyedCollection<std::shared_ptr<CXMLDataMemberDecl>>;

  // Adds under its Name; a name already there (in any case) raises 457.
  std::shared_ptr<CXMLDataMemberDecl> Add(std::shared_ptr<CXMLDataMemberDecl> objNewMember);
  // By position from 1 (a number) or by name; 9 for a missing position, 5
  // for a missing name.
  std::shared_ptr<CXMLDataMemberDecl> Item(const runtime::Variant& vntIndexKey) const;
  // By position, 1 to Count (9 outside), without taking a reference.
  const CXMLDataMemberDecl& At(int32_t position) const {
    const auto* found = entries_.Item(position);
    if (!found) runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, "CXMLDataMemberDecls.At");
    return **found;
  }
  int32_t Count() const { return entries_.Count(); }
  void Remove(const runtime::Variant& vntIndexKey);
  Entries::const_iterator begin() const { return entries_.begin(); }
  Entries::const_iterator end() const { return entries_.end(); }

  // The position of the member named sTarget, or -1. The lookup is built on
  // the first call and kept: up to 10 members compare names exactly, more
  // without regard to case; members added later are not found.
  int32_t Find(std::string_view sTarget) const;

  // Every declaration, in order, as a DATAMEMBER element appended to elemParent.
  void DOMify(const runtime::xml::Node& elemParent, const runtime::xml::Document& objDOMDocument) const;

  // Reads the DATAMEMBER children of a CLASS element; 11 for a second member
  // of the same name.
  void InitFromDOM(const runtime::xml::Node& element);

private:
  void BuildFindIndex() const;

  Entries entries_;
  mutable bool indexBuilt_ = false;
  mutable std::vector<std::string> names_;                       // up to 10 members
  mutable std::unordered_map<std::string, int32_t> positions_;  // more: lower-case name -> position
};

}  // namespace markupworks
