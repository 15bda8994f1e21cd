/*
 * Fills dataset objects one at a time from the elements under an answer's DATA element. Init has
 * to come first: it finds that element, keeps the schema and starts the walk. NextObject then
 * moves the walk on until an element passes the class filter and has an object read it with that
 * schema. The walk's position belongs to the iterator, so all callers of one iterator advance it
 * together.
 */
#include "markupworks/cxmlobjectiterator.hpp"

#include <vector>

#include "markupworks/cxmldataset.hpp"
#include "markupworks/cxmlschema.hpp"
#include "markupworks/mdatasetutil.hpp"
#include "markupworks/mxmlproc.hpp"
#include "runtime/com_error.hpp"

namespace markupworks {

namespace {

// The first element named `tag` below `from` in document order, as
// getElementsByTagName(tag).item(0) finds it, without walking the rest of
// the document (the objects of a long answer).
runtime::xml::Node FirstElementNamed(const runtime::xml::Node& from, std::string_view tag) {
  // Entries may be null, when an element entered was the last of its siblings; the loop then pops
  // again, climbing one more level.
  std::vector<runtime::xml::Node> resume;  // the next sibling of every element entered
  runtime::xml::Node node = from.firstChild();
  while (node || !resume.empty()) {
    if (!node) {
      node = std::move(resume.back());
      resume.pop_back();
      continue;
    }
    if (node.nodeType() == runtime::xml::NODE_ELEMENT) {
      if (node.nodeName() == tag) return node;
      if (runtime::xml::Node child = node.firstChild()) {
        resume.push_back(node.nextSibling());
        node = std::move(child);
        continue;
      }
    }
    node = node.nextSibling();
  }
  return {};
}

}  // namespace

void CXMLObjectIterator::Init(const CXMLDataset& dataset, std::string_view sClassName) {
  MXMLProc::PassOn("CXMLObjectIterator.Init", [&] {
    const runtime::xml::Node& document = dataset.Document();
    if (!document) runtime::RaisePlatformError(runtime::errObjectNotSet, std::string(MXMLProc::kLibraryName));
    schema_ = dataset.Schema();
    data_ = FirstElementNamed(document, "DATA");
    objects_ = runtime::xml::ElementWalk(data_);
    filter_ = sClassName;
    filterDecl_.reset();
    if (filter_.empty()) return;
    filterDecl_ = runtime::Deref(schema_, MXMLProc::kLibraryName).ClassDecls()->Item(runtime::Variant(filter_));
  });
}

bool CXMLObjectIterator::Passes(const runtime::xml::Node& element) const {
  if (filter_.empty()) return true;
  const std::optional<std::string> className = element.getAttribute("Class");
  // An element without a Class attribute passes every filter. With filter "ROW", "ROW" passes and
  // "row" does not.
  return !className || *className == filter_;
}

std::shared_ptr<CXMLObject> CXMLObjectIterator::NextObject(const std::shared_ptr<CXMLObject>& objReuseMe) {
  // The move overload empties the handle it is given, so it gets a copy and the caller's own stays
  // set.
  return NextObject(std::shared_ptr<CXMLObject>(objReuseMe));
}

std::shared_ptr<CXMLObject> CXMLObjectIterator::NextObject(std::shared_ptr<CXMLObject>&& objReuseMe) {
  return MXMLProc::PassOn("CXMLObjectIterator.NextObject", [&]() -> std::shared_ptr<CXMLObject> {
    // For classes ROW, CELL, ROW and the filter "ROW", the second call steps twice, over CELL to
    // the last ROW.
    do {
      if (!objects_.Next()) return nullptr;
    } while (!Passes(objects_.Current()));
    if (!objReuseMe) {
      auto object = std::make_shared<CXMLObject>();
      object->InitFromDOM(objects_.Current(), schema_);
      return object;
    }
    // Moved only once filled: a row that raises leaves the caller's handle.
    objReuseMe->InitFromDOM(objects_.Current(), schema_);
    return std::move(objReuseMe);
  });
}

}  // namespace markupworks
