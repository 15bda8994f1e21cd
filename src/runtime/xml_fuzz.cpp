// Arbitrary bytes as XML: loading never fails other than by answering False,
// and a parsed tree can be walked, searched and written; what we write reads
// back to the same text.
#include <stdexcept>
#include <string_view>
#include <vector>

#include "runtime/testing/fuzz.hpp"
#include "runtime/xml.hpp"

namespace {

using runtime::xml::Node;

// Counts the nodes readChildren hands over.
struct ChildCounter final : runtime::xml::NodeReader {
  void Start(runtime::xml::NodeType, runtime::xml::TextRef) override { ++started; }
  void Attribute(runtime::xml::TextRef, runtime::xml::TextRef) override {}
  bool Child(runtime::xml::NodeType, runtime::xml::TextRef, runtime::xml::TextRef) override { return true; }
  void End() override { ++ended; }
  int32_t started = 0;
  int32_t ended = 0;
};

// Without recursion: inputs nest as deep as they like.
void VisitAll(const Node& root) {
  std::vector<Node> pending{root};
  while (!pending.empty()) {
    Node node = pending.back();
    pending.pop_back();
    (void)node.nodeName();
    (void)node.nodeValue();
    (void)node.baseName();
    if (node.nodeType() == runtime::xml::NODE_ELEMENT) {
      auto attributes = node.attributes();
      for (int32_t i = 0; i < attributes.length(); ++i) {
        Node attribute = attributes.item(i);
        if (!node.getAttribute(attribute.nodeName())) throw std::logic_error("attribute not found by its name");
        (void)attribute.xml();
      }
    }
    ChildCounter counter;
    node.readChildren(counter);
    const int32_t children = node.childNodes().length();
    if (counter.started != children || counter.ended != children) {
      throw std::logic_error("readChildren hands over other nodes than the children");
    }
    for (Node child = node.firstChild(); child; child = child.nextSibling()) pending.push_back(child);
  }
}

}  // namespace

NERIMO_FUZZ_TARGET(xml_load)(const uint8_t* data, size_t size) {
  runtime::xml::Document document;
  if (!document.loadXML(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  VisitAll(document);
  (void)document.selectSingleNode("/RESPONSE/ERROR");
  (void)document.getElementsByTagName("*");
  (void)document.documentElement().text();
  const std::string written = document.xml();
  runtime::xml::Document again;
  if (!again.loadXML(written)) throw std::logic_error("our own text form does not parse");
  if (again.xml() != written) throw std::logic_error("our own text form does not read back the same");
  return 0;
}
