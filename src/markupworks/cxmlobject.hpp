// One OBJECT of a DATASET answer: its identifier, class, parent identifier
// and values. The values come either as one data string (the CDATA of the
// object: the class's declared members in order, separated by "|", a "|"
// inside a value written as character 127) or as MEMBER elements. Values are
// typed only when asked for, by the XML-Data type of their declaration.
//
// An object may be filled again and again (see CXMLObjectIterator), which
// lets a caller walk a long answer with one object.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "markupworks/cxmlclassdecl.hpp"
#include "markupworks/cxmlobjectmembers.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "runtime/xml.hpp"

namespace markupworks {

class CXMLSchema;

class CXMLObject : public runtime::Object {
public:
  // One copy per class name in the thread (see MDatasetUtil::InternString).
  const std::string& ClassName() const;
  // 13 for an empty name, with the object's ID in the text.
  void ClassName(std::string_view value);
  const std::string& ID() const noexcept { return id_; }
  // 12 for an empty identifier.
  void ID(std::string_view value);
  const std::string& ParentID() const noexcept { return parentId_; }
  const std::shared_ptr<CXMLClassDecl>& ClassDecl() const noexcept { return classDecl_; }
  // The members of the member form; none in the data-string form.
  const std::shared_ptr<CXMLObjectMembers>& Members() const noexcept { return members_; }
  // The joined CDATA of the object as it came (separators and escapes kept);
  // empty in the member form.
  const std::string& DataString() const noexcept { return dataString_; }

  // The typed value of a member, by name or by position from 1 (in the
  // data-string form a number, or a text that reads as one, is a position).
  // An empty field is Empty; a text value has its character 127 turned into
  // "|". 17 for a member that is not there.
  runtime::Variant MemberValue(const runtime::Variant& vMemberKey) const;
  // The text of a member as it came, escapes kept.
  std::string MemberRawString(const runtime::Variant& vMemberKey) const;

  // Fills the object from an OBJECT element of an answer with this schema.
  void InitFromDOM(const runtime::xml::Node& element, const std::shared_ptr<CXMLSchema>& schema);

private:
  void SetClassDecl(const std::shared_ptr<CXMLSchema>& schema);
  // Keeps the text of a row, up to its character 0, with every LF made
  // CR LF, and finds its fields; 9 for more separators than fields.
  void TakeRow(const char* row);
  // The position (1 ..) of a key in the data-string form, 17 when it is none.
  int32_t FieldIndex(const runtime::Variant& key, std::string_view member) const;
  // FieldIndex for every key but a position that is there.
  int32_t KeyIndex(const runtime::Variant& key, std::string_view member) const;
  // Error 17 for a key FieldIndex does not find.
  [[noreturn]] void RaiseNoMember(const runtime::Variant& key, std::string_view member) const;
  std::string_view Field(int32_t index) const;

  std::shared_ptr<const std::string> className_;
  std::string id_;
  std::string parentId_;
  std::shared_ptr<CXMLClassDecl> classDecl_;
  const CXMLSchema* declSchema_ = nullptr;  // where classDecl_ was found
  std::shared_ptr<const std::string> declClassName_;  // and for which (interned) class name
  std::shared_ptr<CXMLObjectMembers> members_;
  std::string dataString_;
  // Field i starts at positions_[i] (from 1) in DataString; 0 where no
  // separator reached.
  std::vector<size_t> positions_;
};

}  // namespace markupworks
