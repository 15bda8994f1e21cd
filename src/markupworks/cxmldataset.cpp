/*
 * Turns a parsed answer into a schema and hands out iterators over its objects. MaterializeSchema
 * validates the document, keeps it and builds the schema; createObjectIterator passes the dataset
 * itself to the new iterator, so MaterializeSchema has to come first. The two share schema_ and
 * document_.
 */
#include "markupworks/cxmldataset.hpp"

#include <optional>

#include "markupworks/cxmlobjectiterator.hpp"
#include "markupworks/mdatasetutil.hpp"
#include "markupworks/mxmlproc.hpp"

namespace markupworks {

std::string CXMLDataset::SchemaName() const { return schema_ ? schema_->Name() : std::string(); }

void CXMLDataset::SchemaName(std::string_view value) {
  if (!schema_) schema_ = std::make_shared<CXMLSchema>();
  schema_->Name(value);
}

void CXMLDataset::MaterializeSchema(const runtime::xml::Node& doc) {
  constexpr std::string_view kRoutine = "CXMLDataset.MaterializeSchema";
  // A bad tag is returned and not raised in here, since RaiseProcError names kRoutine itself and
  // PassOn would add it a second time.
  const std::optional<std::string> badTag = MXMLProc::PassOn(kRoutine, [&]() -> std::optional<std::string> {
    MDatasetUtil::ValidateDocument(doc);
    document_ = doc;
    const runtime::xml::Node dataset = MDatasetUtil::FirstChildElement(MDatasetUtil::FirstChildElement(doc));
    MDatasetUtil::CheckElementTag(dataset, "DATASET");
    for (runtime::xml::Node child = MDatasetUtil::FirstChildElement(dataset); child;
         child = MDatasetUtil::NextSiblingElement(child)) {
      const std::string tag = child.nodeName();
      if (tag == "DATA") continue;
      if (tag != "SCHEMA") return tag;
      schema_ = std::make_shared<CXMLSchema>();
      schema_->InitFromDOM(child);
    }
    return std::nullopt;
  });
  if (badTag) MXMLProc::RaiseProcError(XMLProcBadTagAtDatasetLevel, kRoutine, {}, *badTag);
  // A schema made earlier by SchemaName satisfies this check even when the answer declares none.
  if (!schema_) MXMLProc::RaiseProcError(XMLProcNoSchemaAtAll, kRoutine);
}

std::shared_ptr<CXMLObjectIterator> CXMLDataset::createObjectIterator(std::string_view sClassName) const {
  return MXMLProc::PassOn("CXMLDataset.createObjectIterator", [&] {
    auto iterator = std::make_shared<CXMLObjectIterator>();
    iterator->Init(*this, sClassName);
    return iterator;
  });
}

}  // namespace markupworks
