// Walks the objects of a DATASET answer in document order, all of them or
// those of one class (the Class attribute compared exactly).
//
//   auto it = dataset->createObjectIterator("ROW");
//   std::shared_ptr<CXMLObject> row;
//   while ((row = it->NextObject(row))) ...   // one object, filled again each time
//
// Handed over with std::move(row), the object is filled the same way without
// a reference count taken and dropped per row; the quick loop for long
// answers. Either way, when a row raises the caller still holds its object.
//
// After the last object NextObject returns none once and starts again from
// the first. The iterator keeps the answer's document and schema alive.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "markupworks/cxmlobject.hpp"
#include "runtime/object.hpp"
#include "runtime/xml.hpp"

namespace markupworks {

class CXMLDataset;
class CXMLSchema;

class CXMLObjectIterator : public runtime::Object {
public:
  // The next object, filled into objReuseMe when given, else into a new one;
  // none after the last.
  std::shared_ptr<CXMLObject> NextObject(const std::shared_ptr<CXMLObject>& objReuseMe = nullptr);
  // The same, objReuseMe moved into the result only when no error is raised.
  std::shared_ptr<CXMLObject> NextObject(std::shared_ptr<CXMLObject>&& objReuseMe);
  // The next NextObject starts at the first object.
  void Reset() { objects_ = runtime::xml::ElementWalk(data_); }

  // Takes the dataset's document and schema: 91 without a document, 19 for
  // a class the schema does not declare.
  void Init(const CXMLDataset& dataset, std::string_view sClassName);

private:
  bool Passes(const runtime::xml::Node& element) const;

  std::shared_ptr<CXMLSchema> schema_;
  runtime::xml::Node data_;
  std::string filter_;
  std::shared_ptr<CXMLClassDecl> filterDecl_;
  runtime::xml::ElementWalk objects_;
};

}  // namespace markupworks
