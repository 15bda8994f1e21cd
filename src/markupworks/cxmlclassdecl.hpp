// The declaration of one dataset class: a CLASS element of the answer's
// SCHEMA with its name, the type, child table and group-by key of its ID, and
// its data members in declaration order. Every object of the class shares it.
#pragma once

#include <memory>
#include <string>

#include "markupworks/cxmldatamemberdecls.hpp"
#include "runtime/object.hpp"
#include "runtime/xml.hpp"

namespace markupworks {

class CXMLClassDecl : public runtime::Object {
public:
  const std::string& Name() const noexcept { return name_; }
  const std::string& IDType() const noexcept { return idType_; }
  const std::string& IDChild() const noexcept { return idChild_; }
  const std::string& IDGroupby() const noexcept { return idGroupby_; }
  const std::shared_ptr<CXMLDataMemberDecls>& MemberDecls() const noexcept { return memberDecls_; }

  // Reads the element: its Name, the last ID before the first DATAMEMBER,
  // RELATIONDEF, PARENT or EXTENDS (an ID without Type raises 94), and the
  // DATAMEMBER declarations.
  void InitFromDOM(const runtime::xml::Node& element);

private:
  std::string name_;
  std::string idType_;
  std::string idChild_;
  std::string idGroupby_;
  std::shared_ptr<CXMLDataMemberDecls> memberDecls_ = std::make_shared<CXMLDataMemberDecls>();
};

}  // namespace markupworks
