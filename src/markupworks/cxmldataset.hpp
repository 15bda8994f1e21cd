// A DATASET answer of the data server: its schema (the declared classes and
// their data members) and the document that holds its objects.
//
//   runtime::xml::Document answer;
//   answer.loadXML(GXMLProc.RunQuerySync(request));
//   auto dataset = std::make_shared<CXMLDataset>();
//   dataset->MaterializeSchema(answer);
//   auto rows = dataset->createObjectIterator();
//   for (auto row = rows->NextObject(); row; row = rows->NextObject(std::move(row)))
//     Use(row->MemberValue("NAME"));
//
// Failures are the transport's numbered errors 25000 + code, their sources
// chained with " inside " through the routines they passed.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "markupworks/cxmlschema.hpp"
#include "runtime/object.hpp"
#include "runtime/xml.hpp"

namespace markupworks {

class CXMLObjectIterator;

class CXMLDataset : public runtime::Object {
public:
  // The schema's name; empty without a schema.
  std::string SchemaName() const;
  // Makes an empty schema when there is none and names it (20 when it has a
  // name already).
  void SchemaName(std::string_view value);
  const std::shared_ptr<CXMLSchema>& Schema() const noexcept { return schema_; }

  // Checks that the document is an answer (4, 26, 27), keeps it, and reads
  // the SCHEMA elements of its DATASET (the last one wins). Another element
  // under DATASET raises 2; no schema at all 5.
  void MaterializeSchema(const runtime::xml::Node& doc);

  // A new iterator over the objects of the answer, all of them or those of
  // one class (19 for a class the schema does not declare). It keeps the
  // document and the schema of this moment.
  std::shared_ptr<CXMLObjectIterator> createObjectIterator(std::string_view sClassName = {}) const;

  // The document read by MaterializeSchema (Nothing before).
  const runtime::xml::Node& Document() const noexcept { return document_; }

private:
  std::shared_ptr<CXMLSchema> schema_;
  runtime::xml::Node document_;
};

}  // namespace markupworks
