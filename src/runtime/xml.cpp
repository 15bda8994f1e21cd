#include "runtime/xml.hpp"

#include <pugixml.hpp>

#include <unordered_map>
#include <utility>

#include "runtime/com_error.hpp"
#include "runtime/spare_buffer.hpp"

namespace runtime::xml {

namespace detail {

// One pugixml document laid out so that no node is ever destroyed while the
// tree lives: the DOM's document is the element `content`; nodes that are
// created or removed wait under `limbo`, and attributes not yet set on an
// element sit on `loose`. Neither is reachable from `content`, and no member
// leads from a detached node to its neighbours in `limbo`.
struct Tree {
  ~Tree() { GiveSpareBuffer(std::move(text)); }

  // The parsed text: pugixml parses it in place and its values point into it.
  std::string text;
  pugi::xml_document doc;
  pugi::xml_node content;
  pugi::xml_node limbo;
  pugi::xml_node loose;
  // The same as plain pointers, and an empty attribute to copy: every handle
  // is checked against them, and each call into pugixml costs.
  pugi::xml_node_struct* contentObject = nullptr;
  pugi::xml_node_struct* limboObject = nullptr;
  const pugi::xml_attribute noAttribute;
  // A detached attribute that setNamedItem put on an element, to where it is now.
  std::unordered_map<pugi::xml_attribute_struct*,
                     std::pair<pugi::xml_node_struct*, pugi::xml_attribute_struct*>>
      placed;

  // Wraps whatever the document holds at top level into `content`.
  void Frame() {
    content = doc.prepend_child(pugi::node_element);
    content.set_name("#document");
    for (pugi::xml_node node = content.next_sibling(); node;) {
      pugi::xml_node next = node.next_sibling();
      content.append_move(node);
      node = next;
    }
    limbo = doc.append_child(pugi::node_element);
    limbo.set_name("#limbo");
    loose = limbo.append_child(pugi::node_element);
    loose.set_name("#attributes");
    contentObject = content.internal_object();
    limboObject = limbo.internal_object();
  }
};

}  // namespace detail

using detail::Tree;

namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_fragment;

[[noreturn]] void NotSet(std::string_view member) {
  RaisePlatformError(errObjectNotSet, "XMLDOM." + std::string(member));
}

[[noreturn]] void NotSupported(std::string_view member) {
  RaisePlatformError(errMemberNotSupported, "XMLDOM." + std::string(member));
}

[[noreturn]] void Refuse(std::string_view member, std::string description) {
  RaisePlatformError(errInvalidProcedureCall, "XMLDOM." + std::string(member), std::move(description));
}

bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The XML name rule on ASCII; every non-ASCII byte counts as a name character.
bool IsName(std::string_view name) {
  if (name.empty() || !IsNameStart(static_cast<unsigned char>(name.front()))) return false;
  for (char c : name) {
    if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

void CheckName(std::string_view member, std::string_view name) {
  if (IsName(name)) return;
  Refuse(member, "'" + std::string(name) + "' is not a valid XML name.");
}

void CheckValue(std::string_view member, std::string_view value) {
  if (value.find('\0') == std::string_view::npos) return;
  Refuse(member, "XML text cannot hold the character 0.");
}

// Calls enter(node) before and leave(node) after the children of every node
// of the subtree at start, start included. Iterative, so any depth is served.
template <typename Enter, typename Leave>
void Walk(pugi::xml_node start, Enter&& enter, Leave&& leave) {
  pugi::xml_node node = start;
  for (;;) {
    enter(node);
    if (pugi::xml_node child = node.first_child()) {
      node = child;
      continue;
    }
    for (;;) {
      leave(node);
      if (node == start) return;
      if (pugi::xml_node next = node.next_sibling()) {
        node = next;
        break;
      }
      node = node.parent();
    }
  }
}

// The reference a character is written as, or empty to write it as it is.
std::string_view Reference(char c, bool inAttribute) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\r': return "&#13;";
    default: break;
  }
  if (!inAttribute) return {};
  switch (c) {
    case '"': return "&quot;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    default: return {};
  }
}

void AppendEscaped(std::string& out, std::string_view text, bool inAttribute) {
  for (char c : text) {
    std::string_view reference = Reference(c, inAttribute);
    if (reference.empty()) {
      out += c;
    } else {
      out += reference;
    }
  }
}

void AppendCData(std::string& out, std::string_view text) {
  out += "<![CDATA[";
  for (auto end = text.find("]]>"); end != std::string_view::npos; end = text.find("]]>")) {
    out.append(text.substr(0, end + 1));
    out += "]]><![CDATA[";
    text.remove_prefix(end + 1);
  }
  out.append(text);
  out += "]]>";
}

void AppendAttribute(std::string& out, pugi::xml_attribute attribute) {
  out += attribute.name();
  out += "=\"";
  AppendEscaped(out, attribute.value(), true);
  out += '"';
}

void Serialise(const Tree& tree, pugi::xml_node start, std::string& out) {
  auto enter = [&](pugi::xml_node node) {
    if (node == tree.content) return;
    switch (node.type()) {
      case pugi::node_element:
        out += '<';
        out += node.name();
        for (pugi::xml_attribute attribute : node.attributes()) {
          out += ' ';
          AppendAttribute(out, attribute);
        }
        out += node.first_child() ? ">" : "/>";
        break;
      case pugi::node_pcdata: AppendEscaped(out, node.value(), false); break;
      case pugi::node_cdata: AppendCData(out, node.value()); break;
      case pugi::node_comment:
        out += "<!--";
        out += node.value();
        out += "-->";
        break;
      default: break;
    }
  };
  auto leave = [&](pugi::xml_node node) {
    if (node == tree.content || node.type() != pugi::node_element || !node.first_child()) return;
    out += "</";
    out += node.name();
    out += '>';
  };
  Walk(start, enter, leave);
}

std::shared_ptr<Tree> EmptyTree() {
  auto tree = std::make_shared<Tree>();
  tree->Frame();
  return tree;
}

// Exactly one element at top level, beside comments only.
bool HasOneRoot(const pugi::xml_document& doc) {
  int elements = 0;
  for (pugi::xml_node node : doc.children()) {
    if (node.type() == pugi::node_element) {
      ++elements;
    } else if (node.type() != pugi::node_comment) {
      return false;
    }
  }
  return elements == 1;
}

std::shared_ptr<Tree> ParsedTree(std::string&& text) {
  if (text.find('\0') != std::string::npos) return nullptr;
  auto tree = std::make_shared<Tree>();
  tree->text = std::move(text);
  if (!tree->doc.load_buffer_inplace(tree->text.data(), tree->text.size(), kParseOptions, pugi::encoding_utf8)) {
    return nullptr;
  }
  if (!HasOneRoot(tree->doc)) return nullptr;
  tree->Frame();
  return tree;
}

pugi::xml_node FirstElementChild(pugi::xml_node parent) {
  for (pugi::xml_node child : parent.children()) {
    if (child.type() == pugi::node_element) return child;
  }
  return {};
}

pugi::xml_attribute FindAttribute(pugi::xml_node element, std::string_view name) {
  for (pugi::xml_attribute attribute : element.attributes()) {
    if (name == attribute.name()) return attribute;
  }
  return {};
}

// The first element in document order at the end of `steps`, each a child step.
pugi::xml_node FindPath(pugi::xml_node from, const std::vector<std::string_view>& steps, size_t step) {
  for (pugi::xml_node child : from.children()) {
    if (child.type() != pugi::node_element || steps[step] != child.name()) continue;
    if (step + 1 == steps.size()) return child;
    if (pugi::xml_node found = FindPath(child, steps, step + 1)) return found;
  }
  return {};
}

// The type of a node that is neither an attribute nor the document.
NodeType KindOf(pugi::xml_node node) {
  switch (node.type()) {
    case pugi::node_element: return NODE_ELEMENT;
    case pugi::node_cdata: return NODE_CDATA_SECTION;
    case pugi::node_comment: return NODE_COMMENT;
    default: return NODE_TEXT;
  }
}

// The nodeName of a node of that type, attributes aside.
std::string_view NameOf(NodeType type, pugi::xml_node node) {
  switch (type) {
    case NODE_ELEMENT: return node.name();
    case NODE_CDATA_SECTION: return "#cdata-section";
    case NODE_COMMENT: return "#comment";
    case NODE_DOCUMENT: return "#document";
    default: return "#text";
  }
}

std::vector<std::string_view> PathSteps(std::string_view path) {
  std::vector<std::string_view> steps;
  for (;;) {
    auto slash = path.find('/');
    steps.push_back(path.substr(0, slash));
    if (!IsName(steps.back())) Refuse("selectSingleNode", "Unsupported path expression.");
    if (slash == std::string_view::npos) return steps;
    path.remove_prefix(slash + 1);
  }
}

}  // namespace

// A node handle taken apart, checked and resolved.
struct NodeAccess {
  Tree* tree;
  pugi::xml_node node;
  pugi::xml_attribute attribute;
  // The same as plain pointers, for checks that need no call into pugixml.
  pugi::xml_node_struct* object;
  bool isAttribute;

  static NodeAccess Of(const Node& handle, std::string_view member) {
    if (!handle.tree_) NotSet(member);
    Tree* tree = handle.tree_.get();
    if (!handle.attribute_) {
      return NodeAccess{tree, pugi::xml_node(handle.node_), tree->noAttribute, handle.node_, false};
    }
    NodeAccess access{tree, pugi::xml_node(handle.node_), pugi::xml_attribute(handle.attribute_), handle.node_, true};
    auto placed = tree->placed.find(handle.attribute_);
    if (placed == tree->placed.end()) return access;
    access.node = pugi::xml_node(placed->second.first);
    access.attribute = pugi::xml_attribute(placed->second.second);
    access.object = placed->second.first;
    return access;
  }

  static Node Make(const Node& sameTree, pugi::xml_node node) {
    pugi::xml_node_struct* object = node.internal_object();
    if (!object) return {};
    return Node(sameTree.tree_, object, nullptr);
  }

  static Node Make(const Node& sameTree, pugi::xml_node node, pugi::xml_attribute attribute) {
    if (!node) return {};
    return Node(sameTree.tree_, node.internal_object(), attribute.internal_object());
  }

  NodeType Type() const {
    if (isAttribute) return NODE_ATTRIBUTE;
    if (object == tree->contentObject) return NODE_DOCUMENT;
    return KindOf(node);
  }

  bool HasValue() const {
    NodeType type = Type();
    return type != NODE_ELEMENT && type != NODE_DOCUMENT;
  }

  bool IsDetached() const { return node.parent().internal_object() == tree->limboObject; }

  pugi::xml_node Element(std::string_view member) const {
    if (Type() != NODE_ELEMENT) NotSupported(member);
    return node;
  }

  void SetValue(std::string_view member, std::string_view value) {
    CheckValue(member, value);
    if (attribute) {
      attribute.set_value(value.data(), value.size());
      return;
    }
    if (Type() == NODE_COMMENT && (value.find("--") != std::string_view::npos || value.ends_with('-'))) {
      Refuse(member, "A comment cannot hold \"--\" or end with \"-\".");
    }
    node.set_value(value.data(), value.size());
  }

  // The checks of appendChild and replaceChild; `replaced` is the child that
  // `child` will take the place of.
  void CheckInsert(std::string_view member, const NodeAccess& child, pugi::xml_node replaced = {}) const {
    if (child.tree != tree) Refuse(member, "The node belongs to another document.");
    NodeType parentType = Type();
    if (parentType != NODE_ELEMENT && parentType != NODE_DOCUMENT) {
      Refuse(member, "This kind of node cannot hold children.");
    }
    NodeType childType = child.Type();
    if (childType == NODE_ATTRIBUTE || childType == NODE_DOCUMENT) {
      Refuse(member, "This kind of node cannot be inserted as a child.");
    }
    for (pugi::xml_node above = node; above; above = above.parent()) {
      if (above == child.node) Refuse(member, "A node cannot be inserted under itself.");
    }
    if (parentType != NODE_DOCUMENT) return;
    if (childType == NODE_TEXT || childType == NODE_CDATA_SECTION) {
      Refuse(member, "Text cannot stand outside the document element.");
    }
    pugi::xml_node root = FirstElementChild(node);
    if (childType == NODE_ELEMENT && root && root != child.node && root != replaced) {
      Refuse(member, "Only one top level element is allowed in an XML document.");
    }
  }

  void CheckChild(std::string_view member, const NodeAccess& child) const {
    if (child.tree != tree || child.attribute || child.node.parent() != node) {
      Refuse(member, "The node is not a child of this node.");
    }
  }
};

Node::Node(std::shared_ptr<detail::Tree> tree, pugi::xml_node_struct* node, pugi::xml_attribute_struct* attribute)
    : tree_(std::move(tree)), node_(node), attribute_(attribute) {}

bool operator==(const Node& a, const Node& b) {
  if (!a.tree_ || !b.tree_) return a.tree_ == b.tree_;
  NodeAccess left = NodeAccess::Of(a, "Is");
  NodeAccess right = NodeAccess::Of(b, "Is");
  return left.tree == right.tree && left.node == right.node && left.attribute == right.attribute;
}

std::string Node::nodeName() const {
  NodeAccess self = NodeAccess::Of(*this, "nodeName");
  const NodeType type = self.Type();
  if (type == NODE_ATTRIBUTE) return self.attribute.name();
  return std::string(NameOf(type, self.node));
}

NodeType Node::nodeType() const { return NodeAccess::Of(*this, "nodeType").Type(); }

std::string Node::nodeValue() const {
  NodeAccess self = NodeAccess::Of(*this, "nodeValue");
  if (self.isAttribute) return self.attribute.value();
  if (!self.HasValue()) return {};
  return self.node.value();
}

void Node::nodeValue(std::string_view value) const {
  NodeAccess self = NodeAccess::Of(*this, "nodeValue");
  if (!self.HasValue()) Refuse("nodeValue", "An element or document has no value to set.");
  self.SetValue("nodeValue", value);
}

std::string Node::text() const {
  NodeAccess self = NodeAccess::Of(*this, "text");
  if (self.HasValue()) return nodeValue();
  std::string joined;
  Walk(
      self.node,
      [&](pugi::xml_node node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) joined += node.value();
      },
      [](pugi::xml_node) {});
  return joined;
}

void Node::text(std::string_view value) const {
  NodeAccess self = NodeAccess::Of(*this, "text");
  if (self.HasValue()) {
    self.SetValue("text", value);
    return;
  }
  if (self.Type() == NODE_DOCUMENT) Refuse("text", "The text of a document cannot be set.");
  CheckValue("text", value);
  while (pugi::xml_node child = self.node.first_child()) self.tree->limbo.append_move(child);
  if (value.empty()) return;
  self.node.append_child(pugi::node_pcdata).set_value(value.data(), value.size());
}

std::string Node::baseName() const {
  NodeAccess self = NodeAccess::Of(*this, "baseName");
  NodeType type = self.Type();
  if (type != NODE_ELEMENT && type != NODE_ATTRIBUTE) return {};
  std::string_view name = self.attribute ? self.attribute.name() : self.node.name();
  auto colon = name.find(':');
  if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return std::string(name);
}

NodeList Node::childNodes() const {
  NodeAccess self = NodeAccess::Of(*this, "childNodes");
  std::vector<Node> children;
  if (self.attribute) return NodeList(std::move(children));
  for (pugi::xml_node child : self.node.children()) children.push_back(NodeAccess::Make(*this, child));
  return NodeList(std::move(children));
}

Node Node::firstChild() const {
  NodeAccess self = NodeAccess::Of(*this, "firstChild");
  if (self.isAttribute) return {};
  return NodeAccess::Make(*this, self.node.first_child());
}

Node Node::nextSibling() const {
  NodeAccess self = NodeAccess::Of(*this, "nextSibling");
  if (self.isAttribute || self.object == self.tree->contentObject || self.IsDetached()) return {};
  return NodeAccess::Make(*this, self.node.next_sibling());
}

bool Node::hasChildNodes() const {
  NodeAccess self = NodeAccess::Of(*this, "hasChildNodes");
  return !self.attribute && self.node.first_child();
}

NamedNodeMap Node::attributes() const {
  NodeAccess self = NodeAccess::Of(*this, "attributes");
  if (self.Type() != NODE_ELEMENT) return NamedNodeMap(Node{});
  return NamedNodeMap(*this);
}

Node Node::appendChild(const Node& child) const {
  NodeAccess self = NodeAccess::Of(*this, "appendChild");
  NodeAccess moved = NodeAccess::Of(child, "appendChild");
  self.CheckInsert("appendChild", moved);
  self.node.append_move(moved.node);
  return child;
}

Node Node::removeChild(const Node& child) const {
  NodeAccess self = NodeAccess::Of(*this, "removeChild");
  NodeAccess removed = NodeAccess::Of(child, "removeChild");
  self.CheckChild("removeChild", removed);
  self.tree->limbo.append_move(removed.node);
  return child;
}

Node Node::replaceChild(const Node& newChild, const Node& oldChild) const {
  NodeAccess self = NodeAccess::Of(*this, "replaceChild");
  NodeAccess incoming = NodeAccess::Of(newChild, "replaceChild");
  NodeAccess outgoing = NodeAccess::Of(oldChild, "replaceChild");
  self.CheckChild("replaceChild", outgoing);
  if (incoming.node == outgoing.node && !incoming.attribute) return oldChild;
  self.CheckInsert("replaceChild", incoming, outgoing.node);
  self.node.insert_move_before(incoming.node, outgoing.node);
  self.tree->limbo.append_move(outgoing.node);
  return oldChild;
}

std::string Node::xml() const {
  NodeAccess self = NodeAccess::Of(*this, "xml");
  std::string out;
  if (self.attribute) {
    AppendAttribute(out, self.attribute);
    return out;
  }
  Serialise(*self.tree, self.node, out);
  return out;
}

Node Node::selectSingleNode(std::string_view path) const {
  NodeAccess self = NodeAccess::Of(*this, "selectSingleNode");
  pugi::xml_node from = self.node;
  if (path.starts_with('/')) {
    from = self.tree->content;
    path.remove_prefix(1);
    if (path.empty()) return NodeAccess::Make(*this, from);
  }
  std::vector<std::string_view> steps = PathSteps(path);
  if (self.attribute) return {};
  return NodeAccess::Make(*this, FindPath(from, steps, 0));
}

std::string Node::tagName() const {
  return NodeAccess::Of(*this, "tagName").Element("tagName").name();
}

std::optional<std::string> Node::getAttribute(std::string_view name) const {
  pugi::xml_node element = NodeAccess::Of(*this, "getAttribute").Element("getAttribute");
  pugi::xml_attribute attribute = FindAttribute(element, name);
  if (!attribute) return std::nullopt;
  return std::string(attribute.value());
}

void Node::setAttribute(std::string_view name, std::string_view value) const {
  pugi::xml_node element = NodeAccess::Of(*this, "setAttribute").Element("setAttribute");
  CheckName("setAttribute", name);
  CheckValue("setAttribute", value);
  pugi::xml_attribute attribute = FindAttribute(element, name);
  if (!attribute) attribute = element.append_attribute(std::string(name).c_str());
  attribute.set_value(value.data(), value.size());
}

NodeList Node::getElementsByTagName(std::string_view name) const {
  NodeAccess self = NodeAccess::Of(*this, "getElementsByTagName");
  NodeType type = self.Type();
  if (type != NODE_ELEMENT && type != NODE_DOCUMENT) NotSupported("getElementsByTagName");
  const bool every = name == "*";
  std::vector<Node> found;
  Walk(
      self.node,
      [&](pugi::xml_node node) {
        if (node == self.node || node.type() != pugi::node_element) return;
        if (every || name == node.name()) found.push_back(NodeAccess::Make(*this, node));
      },
      [](pugi::xml_node) {});
  return NodeList(std::move(found));
}

void Node::read(NodeReader& reader) const {
  NodeAccess self = NodeAccess::Of(*this, "read");
  const NodeType type = self.Type();
  if (type == NODE_ATTRIBUTE) {
    reader.Start(type, self.attribute.name());
    return;
  }
  reader.Start(type, NameOf(type, self.node));
  for (pugi::xml_attribute attribute = self.node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    reader.Attribute(attribute.name(), attribute.value());
  }
  for (pugi::xml_node child = self.node.first_child(); child; child = child.next_sibling()) {
    const NodeType childType = KindOf(child);
    if (!reader.Child(childType, NameOf(childType, child), childType == NODE_ELEMENT ? "" : child.value())) return;
  }
}

bool ElementWalk::Next() {
  if (!current_) {
    NodeAccess parent = NodeAccess::Of(parent_, "firstChild");
    if (parent.isAttribute) return false;
    pugi::xml_node first = parent.node.first_child();
    while (first && first.type() != pugi::node_element) first = first.next_sibling();
    current_ = NodeAccess::Make(parent_, first);
    return static_cast<bool>(current_);
  }
  NodeAccess self = NodeAccess::Of(current_, "nextSibling");
  if (self.isAttribute || self.object == self.tree->contentObject || self.IsDetached()) {
    current_ = Node();
    return false;
  }
  pugi::xml_node next = self.node.next_sibling();
  while (next && next.type() != pugi::node_element) next = next.next_sibling();
  pugi::xml_node_struct* object = next.internal_object();
  if (!object) {
    current_ = Node();
    return false;
  }
  current_.node_ = object;  // the same tree: no new handle
  return true;
}

Node NodeList::item(int32_t index) const {
  if (index < 0 || index >= length()) return {};
  return nodes_[static_cast<size_t>(index)];
}

int32_t NamedNodeMap::length() const {
  NodeAccess element = NodeAccess::Of(element_, "attributes.length");
  int32_t count = 0;
  for (pugi::xml_attribute attribute = element.node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    ++count;
  }
  return count;
}

Node NamedNodeMap::item(int32_t index) const {
  NodeAccess element = NodeAccess::Of(element_, "attributes.item");
  if (index < 0) return {};
  pugi::xml_attribute attribute = element.node.first_attribute();
  for (int32_t i = 0; attribute && i < index; ++i) attribute = attribute.next_attribute();
  if (!attribute) return {};
  return NodeAccess::Make(element_, element.node, attribute);
}

Node NamedNodeMap::setNamedItem(const Node& attribute) const {
  NodeAccess element = NodeAccess::Of(element_, "attributes.setNamedItem");
  NodeAccess item = NodeAccess::Of(attribute, "attributes.setNamedItem");
  if (!item.attribute) Refuse("attributes.setNamedItem", "Only an attribute can be set as a named item.");
  if (item.tree != element.tree) Refuse("attributes.setNamedItem", "The node belongs to another document.");
  if (item.node != item.tree->loose) {
    Refuse("attributes.setNamedItem", "The attribute is already set on an element.");
  }
  pugi::xml_attribute target = FindAttribute(element.node, item.attribute.name());
  if (!target) target = element.node.append_attribute(item.attribute.name());
  target.set_value(item.attribute.value());
  element.tree->placed[item.attribute.internal_object()] = {element.node.internal_object(),
                                                            target.internal_object()};
  return NodeAccess::Make(element_, element.node, target);
}

Document::Document() : Node(EmptyTree(), nullptr) { node_ = tree_->content.internal_object(); }

bool Document::loadXML(std::string_view text) { return loadXML(std::string(text)); }

bool Document::loadXML(std::string&& text) {
  std::shared_ptr<Tree> parsed = ParsedTree(std::move(text));
  const bool ok = parsed != nullptr;
  tree_ = ok ? std::move(parsed) : EmptyTree();
  node_ = tree_->content.internal_object();
  return ok;
}

Node Document::documentElement() const {
  return NodeAccess::Make(*this, FirstElementChild(tree_->content));
}

void Document::documentElement(const Node& element) {
  NodeAccess root = NodeAccess::Of(element, "documentElement");
  if (root.tree != tree_.get()) Refuse("documentElement", "The node belongs to another document.");
  if (root.Type() != NODE_ELEMENT) Refuse("documentElement", "Only an element can be the document element.");
  pugi::xml_node current = FirstElementChild(tree_->content);
  if (current == root.node) return;
  if (!current) {
    tree_->content.append_move(root.node);
    return;
  }
  tree_->content.insert_move_before(root.node, current);
  tree_->limbo.append_move(current);
}

Node Document::createElement(std::string_view tagName) const {
  CheckName("createElement", tagName);
  pugi::xml_node element = tree_->limbo.append_child(pugi::node_element);
  element.set_name(std::string(tagName).c_str());
  return NodeAccess::Make(*this, element);
}

Node Document::createAttribute(std::string_view name) const {
  CheckName("createAttribute", name);
  pugi::xml_attribute attribute = tree_->loose.append_attribute(std::string(name).c_str());
  return NodeAccess::Make(*this, tree_->loose, attribute);
}

Node Document::createCDATASection(std::string_view data) const {
  CheckValue("createCDATASection", data);
  pugi::xml_node section = tree_->limbo.append_child(pugi::node_cdata);
  section.set_value(data.data(), data.size());
  return NodeAccess::Make(*this, section);
}

}  // namespace runtime::xml
