#include "runtime/xml.hpp"

#include <pugixml.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "runtime/com_error.hpp"
#include "runtime/spare_buffer.hpp"

namespace runtime::xml {

namespace detail {

// The type of a node that is neither an attribute nor the document.
NodeType KindOf(pugi::xml_node node) {
  switch (node.type()) {
    case pugi::node_element: return NODE_ELEMENT;
    case pugi::node_cdata: return NODE_CDATA_SECTION;
    case pugi::node_comment: return NODE_COMMENT;
    default: return NODE_TEXT;
  }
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

struct Anchor;

// One pugixml document laid out so that no node is destroyed while a handle
// refers to it: the DOM's document is the element `content`; every detached
// node (made and not yet inserted, or removed) is the root of a subtree of
// its own under `limbo`; attributes not yet set on an element sit on `loose`.
// None of these is reachable from `content`, and no member leads from a
// detached node to its neighbours in `limbo`.
//
// Once the tree is first edited, handles are counted per node and per
// detached subtree, and a detached subtree is freed the moment no handle
// refers to any node of it: removed and replaced nodes do not pile up in a
// document that lives long. A tree that is only read (an answer) pays no
// counting: its handles are merely listed, to be counted should an edit come.
struct Tree {
  ~Tree() { GiveSpareBuffer(std::move(text)); }

  // The parsed text: pugixml parses it in place and its values point into it.
  std::string text;
  pugi::xml_document doc;
  pugi::xml_node content;
  pugi::xml_node limbo;
  pugi::xml_node loose;
  // The same as plain pointers: every handle is checked against them, and
  // each call into pugixml costs.
  pugi::xml_node_struct* contentObject = nullptr;
  pugi::xml_node_struct* limboObject = nullptr;
  Anchor* listed = nullptr;  // every anchor of the tree, linked through the anchors
  bool counting = false;
  // Anchors per node; an attribute's anchor counts on the element holding it.
  std::unordered_map<pugi::xml_node_struct*, std::size_t> anchors;
  // Anchors within each detached subtree, by its root: every child of
  // `limbo` has an entry, and none stays zero.
  std::unordered_map<pugi::xml_node_struct*, std::size_t> kept;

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
    loose = doc.append_child(pugi::node_element);
    loose.set_name("#attributes");
    contentObject = content.internal_object();
    limboObject = limbo.internal_object();
  }

  void StartCounting();
  void List(Anchor& anchor) noexcept;
  void Unlist(Anchor& anchor) noexcept;

  // The root of the detached subtree holding `node`, or none for a node of
  // the document (or of `loose`).
  pugi::xml_node DetachedRootOf(pugi::xml_node node) const {
    if (kept.empty()) return {};
    while (node.parent() && node.parent() != limbo) node = node.parent();
    return node.parent() ? node : pugi::xml_node();
  }

  std::size_t AnchorsIn(pugi::xml_node top) const {
    if (anchors.empty()) return 0;
    std::size_t count = 0;
    Walk(
        top,
        [&](pugi::xml_node node) {
          if (auto found = anchors.find(node.internal_object()); found != anchors.end()) count += found->second;
        },
        [](pugi::xml_node) {});
    return count;
  }

  // A node just made under `limbo` starts its own detached subtree.
  void Adopt(pugi::xml_node fresh) {
    StartCounting();
    kept.emplace(fresh.internal_object(), 0);
  }

  void Count(pugi::xml_node node) {
    if (!counting) return;
    ++anchors[node.internal_object()];
    if (pugi::xml_node root = DetachedRootOf(node)) ++kept.find(root.internal_object())->second;
  }

  void Uncount(pugi::xml_node node) noexcept {
    if (!counting) return;
    if (auto found = anchors.find(node.internal_object()); found != anchors.end() && --found->second == 0) {
      anchors.erase(found);
    }
    if (pugi::xml_node root = DetachedRootOf(node)) {
      --kept.find(root.internal_object())->second;
      FreeIfUnheld(root);
    }
  }

  // Moves `node` to the end of `parent`'s children, or before `before` (one
  // of them); with `limbo` as the parent the node is detached. A detached
  // subtree that nothing refers to any more afterwards is freed, the node
  // itself included when it was detached with no handle.
  void Move(pugi::xml_node node, pugi::xml_node parent, pugi::xml_node before = {}) {
    StartCounting();
    const pugi::xml_node from = DetachedRootOf(node);
    const pugi::xml_node to = parent == limbo ? node : DetachedRootOf(parent);
    if (from == to) {
      Place(node, parent, before);
      return;
    }
    const std::size_t moved = AnchorsIn(node);
    if (to == node && moved == 0) {
      Free(node);
      return;
    }
    if (to == node) kept.emplace(node.internal_object(), 0);
    Place(node, parent, before);
    if (to) kept.find(to.internal_object())->second += moved;
    if (from == node) {
      kept.erase(node.internal_object());
    } else if (from) {
      kept.find(from.internal_object())->second -= moved;
      FreeIfUnheld(from);
    }
  }

private:
  static void Place(pugi::xml_node node, pugi::xml_node parent, pugi::xml_node before) {
    if (before) {
      parent.insert_move_before(node, before);
    } else {
      parent.append_move(node);
    }
  }

  void FreeIfUnheld(pugi::xml_node root) noexcept {
    auto entry = kept.find(root.internal_object());
    if (entry == kept.end() || entry->second != 0) return;
    kept.erase(entry);
    Free(root);
  }

  // Leaves first: pugixml frees a subtree recursively, and a subtree may
  // nest as deep as any parsed text.
  static void Free(pugi::xml_node top) noexcept {
    pugi::xml_node node = top;
    for (;;) {
      while (pugi::xml_node child = node.first_child()) node = child;
      const bool last = node == top;
      pugi::xml_node parent = node.parent();
      parent.remove_child(node);
      if (last) return;
      node = parent;
    }
  }
};

// What the copies of one handle share: while it lives, its node, and the
// detached subtree the node may stand in, stay.
struct Anchor {
  Anchor(std::shared_ptr<Tree> owner, pugi::xml_node held, pugi::xml_attribute heldAttribute)
      : tree(std::move(owner)) {
    Hold(held, heldAttribute);
    tree->Count(node);
    tree->List(*this);
  }
  ~Anchor() {
    tree->Unlist(*this);
    // A loose attribute has this one anchor, shared by all copies of its handle.
    if (node == tree->loose) tree->loose.remove_attribute(attribute);
    tree->Uncount(node);
  }
  Anchor(const Anchor&) = delete;
  Anchor& operator=(const Anchor&) = delete;

  std::shared_ptr<Tree> tree;
  // The node itself, or for an attribute the element (or `loose`) holding it.
  pugi::xml_node node;
  pugi::xml_attribute attribute;
  // What every call on the handle asks first, kept as plain values: each
  // call into pugixml costs, and a walk through an answer asks for each row.
  pugi::xml_node_struct* object = nullptr;
  NodeType type = NODE_ELEMENT;
  Anchor* previous = nullptr;
  Anchor* next = nullptr;

  // Refers the anchor to `held` (or to its attribute); the counting is the caller's.
  void Hold(pugi::xml_node held, pugi::xml_attribute heldAttribute) {
    node = held;
    attribute = heldAttribute;
    object = held.internal_object();
    type = heldAttribute ? NODE_ATTRIBUTE : object == tree->contentObject ? NODE_DOCUMENT : KindOf(held);
  }
  // The same for the next element of a walk whose handle held an element.
  void HoldNextElement(pugi::xml_node element, pugi::xml_node_struct* elementObject) {
    node = element;
    object = elementObject;
  }
};

void Tree::List(Anchor& anchor) noexcept {
  anchor.next = listed;
  if (listed) listed->previous = &anchor;
  listed = &anchor;
}

void Tree::Unlist(Anchor& anchor) noexcept {
  if (anchor.previous) {
    anchor.previous->next = anchor.next;
  } else {
    listed = anchor.next;
  }
  if (anchor.next) anchor.next->previous = anchor.previous;
}

// Until the first edit no node is detached, so only the anchors per node
// are to be counted.
void Tree::StartCounting() {
  if (counting) return;
  try {
    for (const Anchor* anchor = listed; anchor; anchor = anchor->next) ++anchors[anchor->node.internal_object()];
  } catch (...) {
    anchors.clear();
    throw;
  }
  counting = true;
}

}  // namespace detail

using detail::Anchor;
using detail::KindOf;
using detail::Tree;
using detail::Walk;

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

// A character XML 1.0 text may hold.
bool IsXmlChar(uint32_t code) {
  if (code < 0x20) return code == '\t' || code == '\n' || code == '\r';
  if (code >= 0xD800 && code <= 0xDFFF) return false;
  return code != 0xFFFE && code != 0xFFFF && code <= 0x10FFFF;
}

// For the character reference whose digits start at `at` (just past "&#"):
// false when the parser would turn it into a character XML cannot hold. The
// parser takes "x" and hex digits, or decimal digits, up to ";"; anything
// else it leaves as text.
bool ReferenceIsXmlChar(std::string_view text, size_t at) {
  const bool hex = at < text.size() && text[at] == 'x';
  if (hex) ++at;
  uint32_t code = 0;
  size_t digits = 0;
  for (; at < text.size(); ++at, ++digits) {
    const char c = text[at];
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (hex && (c | ' ') >= 'a' && (c | ' ') <= 'f') {
      digit = static_cast<uint32_t>((c | ' ') - 'a' + 10);
    } else {
      break;
    }
    // Held past the last character, so that no overflow wraps it back in.
    code = std::min<uint32_t>(code * (hex ? 16 : 10) + digit, 0x110000);
  }
  if (digits == 0 || at == text.size() || text[at] != ';') return true;
  return IsXmlChar(code);
}

// True when a character reference in text or in an attribute value names a
// character XML cannot hold: the tree would keep it (a NUL would cut the
// value short), and the text we write could not give it back. Comments,
// CDATA sections and processing instructions keep references as written.
bool RefersToNonXmlChar(std::string_view text) {
  // An answer mostly holds no character reference at all: one quick search
  // spares it the walk through every tag.
  if (text.find("&#") == std::string_view::npos) return false;
  const auto skipPast = [&](size_t from, std::string_view end) {
    const size_t found = text.find(end, from);
    return found == std::string_view::npos ? text.size() : found + end.size();
  };
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '&') {
      if (text.substr(at, 2) == "&#" && !ReferenceIsXmlChar(text, at + 2)) return true;
      ++at;
    } else if (text[at] != '<') {
      ++at;
    } else if (text.substr(at, 4) == "<!--") {
      at = skipPast(at + 4, "-->");
    } else if (text.substr(at, 9) == "<![CDATA[") {
      at = skipPast(at + 9, "]]>");
    } else if (text.substr(at, 2) == "<?") {
      at = skipPast(at + 2, "?>");
    } else {
      // A tag: its quoted values may hold references, and any of "<>".
      char quote = 0;
      for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (quote != 0) {
          if (c == quote) {
            quote = 0;
          } else if (c == '&' && text.substr(at, 2) == "&#" && !ReferenceIsXmlChar(text, at + 2)) {
            return true;
          }
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      ++at;
    }
  }
  return false;
}

// The first character 0 or "&#" of the text, npos when it holds neither.
// One pass, where a search for each would read a long answer from memory
// twice; a lone "&" (of "&amp;") sends only its 64 bytes the slow way.
size_t FindNulOrReference(std::string_view text) {
  const char* const data = text.data();
  const size_t size = text.size();
  const auto oneByOne = [&](size_t from, size_t to) {
    for (size_t at = from; at < to; ++at) {
      if (data[at] == '\0' || (data[at] == '&' && at + 1 < size && data[at + 1] == '#')) return at;
    }
    return std::string_view::npos;
  };
  size_t at = 0;
#if defined(__SSE2__)
  constexpr size_t kStride = 64;
  const __m128i zero = _mm_setzero_si128();
  const __m128i ampersand = _mm_set1_epi8('&');
  for (; at + kStride <= size; at += kStride) {
    __m128i hits = zero;
    for (size_t part = 0; part < kStride; part += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + part));
      hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(bytes, zero), _mm_cmpeq_epi8(bytes, ampersand)));
    }
    if (_mm_movemask_epi8(hits) != 0) {
      if (const size_t found = oneByOne(at, at + kStride); found != std::string_view::npos) return found;
    }
  }
#endif
  return oneByOne(at, size);
}

std::shared_ptr<Tree> ParsedTree(std::string&& text) {
  if (const size_t found = FindNulOrReference(text); found != std::string::npos) {
    if (text[found] == '\0' || text.find('\0', found) != std::string::npos || RefersToNonXmlChar(text)) return nullptr;
  }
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

// The nodeName of a node of that type, attributes aside.
const char* NameOf(NodeType type, pugi::xml_node node) {
  switch (type) {
    case NODE_ELEMENT: return node.name();
    case NODE_CDATA_SECTION: return "#cdata-section";
    case NODE_COMMENT: return "#comment";
    case NODE_DOCUMENT: return "#document";
    default: return "#text";
  }
}

// A node of `type` (neither an attribute nor Nothing), what it holds, to `reader`.
void ReadNode(NodeType type, pugi::xml_node node, NodeReader& reader) {
  reader.Start(type, TextRef(NameOf(type, node)));
  if (reader.ReadsAttributes()) {
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
      reader.Attribute(TextRef(attribute.name()), TextRef(attribute.value()));
    }
  }
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    const NodeType childType = KindOf(child);
    const TextRef value(childType == NODE_ELEMENT ? "" : child.value());
    if (!reader.Child(childType, TextRef(NameOf(childType, child)), value)) return;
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
  // As the anchor keeps them, for checks that need no call into pugixml.
  pugi::xml_node_struct* object;
  NodeType type;

  static NodeAccess Of(const Node& handle, std::string_view member) {
    if (!handle.anchor_) NotSet(member);
    const Anchor& anchor = *handle.anchor_;
    return {anchor.tree.get(), anchor.node, anchor.attribute, anchor.object, anchor.type};
  }

  bool IsAttribute() const { return type == NODE_ATTRIBUTE; }

  static Node Make(const Node& sameTree, pugi::xml_node node, pugi::xml_attribute attribute = {}) {
    if (!node) return {};
    return Node(std::make_shared<Anchor>(sameTree.anchor_->tree, node, attribute));
  }

  // A handle to a node just made under `limbo`.
  static Node MakeDetached(const Node& document, pugi::xml_node fresh) {
    if (!fresh) return {};
    Tree& tree = *document.anchor_->tree;
    try {
      tree.Adopt(fresh);
      return Make(document, fresh);
    } catch (...) {
      tree.kept.erase(fresh.internal_object());
      tree.limbo.remove_child(fresh);
      throw;
    }
  }

  static Anchor& AnchorOf(const Node& handle) { return *handle.anchor_; }

  static std::shared_ptr<Anchor> DocumentAnchor(std::shared_ptr<Tree> tree) {
    const pugi::xml_node content = tree->content;
    return std::make_shared<Anchor>(std::move(tree), content, pugi::xml_attribute());
  }

  NodeType Type() const { return type; }

  bool HasValue() const {
    NodeType type = Type();
    return type != NODE_ELEMENT && type != NODE_DOCUMENT;
  }

  // Until the first edit nothing is detached, and a walk need not ask.
  bool IsDetached() const { return tree->counting && node.parent().internal_object() == tree->limboObject; }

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

bool operator==(const Node& a, const Node& b) {
  if (!a.anchor_ || !b.anchor_) return a.anchor_ == b.anchor_;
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
  if (self.IsAttribute()) return self.attribute.value();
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
  while (pugi::xml_node child = self.node.first_child()) self.tree->Move(child, self.tree->limbo);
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
  if (self.IsAttribute()) return {};
  return NodeAccess::Make(*this, self.node.first_child());
}

Node Node::nextSibling() const {
  NodeAccess self = NodeAccess::Of(*this, "nextSibling");
  if (self.IsAttribute() || self.object == self.tree->contentObject || self.IsDetached()) return {};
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
  self.tree->Move(moved.node, self.node);
  return child;
}

Node Node::removeChild(const Node& child) const {
  NodeAccess self = NodeAccess::Of(*this, "removeChild");
  NodeAccess removed = NodeAccess::Of(child, "removeChild");
  self.CheckChild("removeChild", removed);
  self.tree->Move(removed.node, self.tree->limbo);
  return child;
}

Node Node::replaceChild(const Node& newChild, const Node& oldChild) const {
  NodeAccess self = NodeAccess::Of(*this, "replaceChild");
  NodeAccess incoming = NodeAccess::Of(newChild, "replaceChild");
  NodeAccess outgoing = NodeAccess::Of(oldChild, "replaceChild");
  self.CheckChild("replaceChild", outgoing);
  if (incoming.node == outgoing.node && !incoming.attribute) return oldChild;
  self.CheckInsert("replaceChild", incoming, outgoing.node);
  self.tree->Move(incoming.node, self.node, outgoing.node);
  self.tree->Move(outgoing.node, self.tree->limbo);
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
    reader.Start(type, TextRef(self.attribute.name()));
    return;
  }
  ReadNode(type, self.node, reader);
}

void Node::readChildren(NodeReader& reader) const {
  NodeAccess self = NodeAccess::Of(*this, "readChildren");
  if (self.IsAttribute()) return;
  for (pugi::xml_node child = self.node.first_child(); child; child = child.next_sibling()) {
    ReadNode(KindOf(child), child, reader);
    reader.End();
  }
}

bool ElementWalk::Next() {
  if (!current_) {
    NodeAccess parent = NodeAccess::Of(parent_, "firstChild");
    if (parent.IsAttribute()) return false;
    pugi::xml_node first = parent.node.first_child();
    while (first && first.type() != pugi::node_element) first = first.next_sibling();
    current_ = NodeAccess::Make(parent_, first);
    return static_cast<bool>(current_);
  }
  NodeAccess self = NodeAccess::Of(current_, "nextSibling");
  if (self.IsAttribute() || self.object == self.tree->contentObject || self.IsDetached()) {
    current_ = Node();
    return false;
  }
  pugi::xml_node next = self.node.next_sibling();
  while (next && next.type() != pugi::node_element) next = next.next_sibling();
  pugi::xml_node_struct* const nextObject = next.internal_object();
  if (nextObject == nullptr) {
    current_ = Node();
    return false;
  }
  if (current_.anchor_.use_count() > 1) {
    current_ = NodeAccess::Make(current_, next);  // a copy of the handle stays where it was
    return true;
  }
  // The only handle: moved along, counted on its new node before it leaves the old one.
  Anchor& anchor = *current_.anchor_;
  anchor.tree->Count(next);
  anchor.tree->Uncount(anchor.node);
  anchor.HoldNextElement(next, nextObject);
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
  // From here on the handle refers to the element's attribute, and the loose
  // one goes. Counted first: that is the step that can fail.
  Tree& tree = *element.tree;
  tree.Count(element.node);
  pugi::xml_attribute target = FindAttribute(element.node, item.attribute.name());
  if (!target) target = element.node.append_attribute(item.attribute.name());
  target.set_value(item.attribute.value());
  Anchor& anchor = NodeAccess::AnchorOf(attribute);
  tree.loose.remove_attribute(anchor.attribute);
  tree.Uncount(tree.loose);
  anchor.Hold(element.node, target);
  return attribute;
}

Document::Document() : Node(NodeAccess::DocumentAnchor(EmptyTree())) {}

bool Document::loadXML(std::string_view text) { return loadXML(std::string(text)); }

bool Document::loadXML(std::string&& text) {
  std::shared_ptr<Tree> parsed = ParsedTree(std::move(text));
  const bool ok = parsed != nullptr;
  anchor_ = NodeAccess::DocumentAnchor(ok ? std::move(parsed) : EmptyTree());
  return ok;
}

Node Document::documentElement() const {
  return NodeAccess::Make(*this, FirstElementChild(anchor_->tree->content));
}

void Document::documentElement(const Node& element) {
  NodeAccess root = NodeAccess::Of(element, "documentElement");
  Tree& tree = *anchor_->tree;
  if (root.tree != &tree) Refuse("documentElement", "The node belongs to another document.");
  if (root.Type() != NODE_ELEMENT) Refuse("documentElement", "Only an element can be the document element.");
  pugi::xml_node current = FirstElementChild(tree.content);
  if (current == root.node) return;
  tree.Move(root.node, tree.content, current);
  if (current) tree.Move(current, tree.limbo);
}

Node Document::createElement(std::string_view tagName) const {
  CheckName("createElement", tagName);
  Tree& tree = *anchor_->tree;
  pugi::xml_node element = tree.limbo.append_child(pugi::node_element);
  element.set_name(std::string(tagName).c_str());
  return NodeAccess::MakeDetached(*this, element);
}

Node Document::createAttribute(std::string_view name) const {
  CheckName("createAttribute", name);
  Tree& tree = *anchor_->tree;
  pugi::xml_attribute attribute = tree.loose.append_attribute(std::string(name).c_str());
  if (!attribute) return {};
  try {
    return NodeAccess::Make(*this, tree.loose, attribute);
  } catch (...) {
    tree.loose.remove_attribute(attribute);
    throw;
  }
}

Node Document::createCDATASection(std::string_view data) const {
  CheckValue("createCDATASection", data);
  pugi::xml_node section = anchor_->tree->limbo.append_child(pugi::node_cdata);
  section.set_value(data.data(), data.size());
  return NodeAccess::MakeDetached(*this, section);
}

}  // namespace runtime::xml
