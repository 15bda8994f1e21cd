// The XML document object model every data-server answer is parsed with and
// most requests are built with: a small DOM over pugixml.
//
//   xml::Document doc;
//   auto query = doc.createElement("QUERY");
//   query.setAttribute("Type", "USER");
//   doc.documentElement(query);
//   send(doc.xml());                       // <QUERY Type="USER"/>
//
//   if (!answer.loadXML(text)) ...         // the only failure signal
//   auto error = answer.selectSingleNode("/RESPONSE/ERROR");
//
// Ownership: a Node is a handle that keeps its document's tree alive, so it
// never dangles; a default Node is Nothing, and calling through it raises the
// platform error 91. A detached node (made and not inserted, or removed)
// stays valid while a handle refers to it or to a node under it, and is freed
// when the last such handle goes: a long-lived document holds what it holds
// and what its handles refer to, however often it is edited. Element-only members called on another kind
// of node raise 438; an operation the DOM refuses (bad name, a node of another
// document, a second root element, a cycle) raises 5 with a description.
//
// Parsing keeps no white-space-only text, turns every line end (CR LF, lone
// CR) into LF, keeps attributes in document order, keeps adjacent CDATA
// sections apart and drops processing instructions and the document type.
// Text must be UTF-8 without the character 0; other control characters pass
// (answers carry characters 5 and 127). The parser is lenient in a few points
// a strict one refuses: an "&" that starts no known reference stays as text,
// and "<" in an attribute value or a repeated attribute name are accepted.
//
// The text form (`xml`) is fixed: elements and attributes in building order,
// no XML declaration, no indentation, nothing after the root element;
// attribute values in double quotes with & < > " and TAB, LF, CR written as
// references (&amp; &lt; &gt; &quot; &#9; &#10; &#13;) so a value reads back
// unchanged; text with & < > and CR written as references; an element without
// children as "<NAME/>" with no blank before "/>"; a CDATA section as
// "<![CDATA[" text "]]>", where a "]]>" inside the text is split between "]"
// and "]>" into two sections (the form readers of this system join again),
// since written as it stands it would end the section early.
//
// Lists from childNodes and getElementsByTagName are taken when asked; later
// changes to the tree do not show in them. Names compare exactly, case
// included.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runtime::xml {

namespace detail {
struct Anchor;
}

enum NodeType : int32_t {
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
};

class NodeList;
class NamedNodeMap;

// A name or value as a NodeReader receives it: the document's own text,
// which ends at a character 0 and carries no length. Most names are only
// compared with a word, and that needs no length; view() measures the text.
class TextRef {
public:
  constexpr explicit TextRef(const char* text) noexcept : text_(text) {}

  const char* data() const noexcept { return text_; }
  std::string_view view() const noexcept { return text_; }

  friend constexpr bool operator==(TextRef text, std::string_view word) noexcept {
    const char* at = text.text_;
    for (const char c : word) {
      // The text holds no character 0 before its end.
      if (c == '\0' || *at != c) return false;
      ++at;
    }
    return *at == '\0';
  }

private:
  const char* text_;
};

// Receives a node and what it holds from Node::read, in document order. The
// texts are the document's own: valid until the tree changes.
class NodeReader {
public:
  // The node itself: its nodeType and nodeName.
  virtual void Start(NodeType type, TextRef name) = 0;
  // Each attribute of an element, unless ReadsAttributes() says none is wanted.
  virtual void Attribute(TextRef name, TextRef value) = 0;
  virtual bool ReadsAttributes() const { return true; }
  // Each child: its nodeType, nodeName and nodeValue. False: no more children.
  virtual bool Child(NodeType type, TextRef name, TextRef value) = 0;
  // After each node Node::readChildren hands over.
  virtual void End() {}

protected:
  ~NodeReader() = default;
};

class Node {
public:
  Node() = default;  // Nothing

  explicit operator bool() const noexcept { return anchor_ != nullptr; }
  // The same node of the same document (two Nothings are equal).
  friend bool operator==(const Node& a, const Node& b);

  std::string nodeName() const;
  NodeType nodeType() const;
  // The value of an attribute, text, CDATA section or comment; empty for
  // elements and documents.
  std::string nodeValue() const;
  // Sets the value of an attribute, text, CDATA section or comment.
  void nodeValue(std::string_view value) const;
  // The joined text and CDATA of all descendants (comments left out); the
  // value itself for the other kinds.
  std::string text() const;
  // On an element: replaces all its children by one text node (none for an
  // empty text); on the other kinds that have a value, sets it.
  void text(std::string_view value) const;
  // The name without its namespace prefix; empty for unnamed kinds.
  std::string baseName() const;

  NodeList childNodes() const;
  Node firstChild() const;
  Node nextSibling() const;  // Nothing after the last
  bool hasChildNodes() const;
  // Attributes of an element; the map of any other kind raises 91 when used.
  NamedNodeMap attributes() const;

  // Moves `child` (from wherever it stands in this document) to the end of
  // this node's children; returns it.
  Node appendChild(const Node& child) const;
  // Detaches `child` from this node; returns it.
  Node removeChild(const Node& child) const;
  // Puts `newChild` in the place of `oldChild` and detaches `oldChild`;
  // returns `oldChild`.
  Node replaceChild(const Node& newChild, const Node& oldChild) const;

  // The node's text form (see the top of this file).
  std::string xml() const;

  // Only child steps of names are understood: "/RESPONSE/ERROR" from the
  // document, "A/B" from this node. The first match in document order, or
  // Nothing. Any other expression raises 5.
  Node selectSingleNode(std::string_view path) const;

  // Element members (getElementsByTagName also on the document).
  std::string tagName() const;
  // An absent attribute is std::nullopt, distinct from an empty value.
  std::optional<std::string> getAttribute(std::string_view name) const;
  void setAttribute(std::string_view name, std::string_view value) const;
  // Every descendant element named `name` ("*": every one), document order.
  NodeList getElementsByTagName(std::string_view name) const;

  // The node, its attributes and its children handed to `reader` in one
  // call, without a handle or a copy of a text for each: the quick way
  // through many similar elements (the objects of a long answer).
  void read(NodeReader& reader) const;
  // Each child of the node handed to `reader` as read() hands a node, each
  // followed by End(): the quick way through all the objects of a long
  // answer, with no handle on any of them.
  void readChildren(NodeReader& reader) const;

protected:
  explicit Node(std::shared_ptr<detail::Anchor> anchor) noexcept : anchor_(std::move(anchor)) {}

  // Shared by the copies of one handle: the node it refers to, held in its tree.
  std::shared_ptr<detail::Anchor> anchor_;

  friend class NodeList;
  friend class NamedNodeMap;
  friend class ElementWalk;
  friend struct NodeAccess;
};

// A list of nodes, positions from 0.
class NodeList {
public:
  NodeList() = default;
  explicit NodeList(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}

  int32_t length() const noexcept { return static_cast<int32_t>(nodes_.size()); }
  // Nothing outside 0 .. length - 1.
  Node item(int32_t index) const;

private:
  std::vector<Node> nodes_;
};

// The attributes of one element, live, positions from 0 in document order.
class NamedNodeMap {
public:
  explicit NamedNodeMap(Node element) : element_(std::move(element)) {}

  int32_t length() const;
  Node item(int32_t index) const;  // Nothing outside the range
  // Sets a detached attribute (from createAttribute) on the element: its
  // value replaces that of an attribute of the same name, else it is added
  // last. From then on the handle refers to the element's attribute.
  Node setNamedItem(const Node& attribute) const;

private:
  Node element_;
};

// Walks the element children of a node one after the other, moving one
// handle along instead of making a new one for each step: the quick way
// through a long list of elements (the objects of an answer). Each step
// follows the tree as it is then, as nextSibling does.
//
//   ElementWalk rows(data);
//   while (rows.Next()) rows.Current().read(reader);
class ElementWalk {
public:
  ElementWalk() = default;  // over Nothing
  explicit ElementWalk(Node parent) : parent_(std::move(parent)) {}

  // To the first element child, then to the element after the current one.
  // False after the last, when the walk stands before the first again.
  // Through Nothing it raises 91.
  bool Next();
  // Nothing before the first.
  const Node& Current() const noexcept { return current_; }

private:
  Node parent_;
  Node current_;
};

// A document: itself a node (type 9) that holds at most one element, the
// document element, besides comments. Held by one owner (shared_ptr where it
// is shared); its nodes keep the tree alive on their own.
class Document : public Node {
public:
  Document();  // empty
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Replaces the content with the parsed text. False for text that does not
  // parse, holds no or more than one root element, text outside it, or the
  // character 0; the document is then empty. Nodes of the previous content
  // stay valid but belong to a tree of their own.
  bool loadXML(std::string_view text);
  // The same for a text the document takes over: it is parsed where it lies,
  // not copied (an answer of many megabytes).
  bool loadXML(std::string&& text);
  bool loadXML(const char* text) { return loadXML(std::string_view(text)); }

  Node documentElement() const;  // Nothing when there is none
  // Makes a (built) element the root, in place of the one there was.
  void documentElement(const Node& element);

  // New detached nodes of this document.
  Node createElement(std::string_view tagName) const;
  Node createAttribute(std::string_view name) const;
  Node createCDATASection(std::string_view data) const;
};

}  // namespace runtime::xml
