// The schema part of a DATASET answer: its name and the declared classes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "markupworks/cxmlclassdecls.hpp"
#include "runtime/object.hpp"
#include "runtime/xml.hpp"

namespace markupworks {

class CXMLSchema : public runtime::Object {
public:
  const std::string& Name() const noexcept { return name_; }
  // Names a schema that has no name yet; a named one raises 20.
  void Name(std::string_view value);
  const std::shared_ptr<CXMLClassDecls>& ClassDecls() const noexcept { return classDecls_; }

  // Reads a SCHEMA element: its Name and its CLASS children.
  void InitFromDOM(const runtime::xml::Node& element);

private:
  std::string name_;
  std::shared_ptr<CXMLClassDecls> classDecls_ = std::make_shared<CXMLClassDecls>();
};

}  // namespace markupworks
