#include "markupworks/cxmlobject.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <string_view>

#include "markupworks/cxmlschema.hpp"
#include "markupworks/mdatasetutil.hpp"
#include "markupworks/mxmlproc.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"

namespace markupworks {

namespace {

runtime::Variant Unescaped(runtime::Variant value) {
  if (value.Type() != runtime::vbString) return value;
  return runtime::Variant(MDatasetUtil::EscToTokenDelimiter(runtime::CStr(value)));
}

// What InitFromDOM takes from an OBJECT element, read in one pass over it.
// The texts are the document's own, valid while it is not changed.
class ObjectContent final : public runtime::xml::NodeReader {
public:
  void Start(runtime::xml::NodeType type, runtime::xml::TextRef name) override {
    type_ = type;
    name_ = name.data();
  }

  void Attribute(runtime::xml::TextRef name, runtime::xml::TextRef value) override {
    // The first of a repeated name counts, as getAttribute finds it.
    if (name == "Id") {
      Take(id_, value);
    } else if (name == "Class") {
      Take(class_, value);
    } else if (name == "Parent") {
      Take(parent_, value);
    }
  }

  bool Child(runtime::xml::NodeType type, runtime::xml::TextRef, runtime::xml::TextRef value) override {
    if (++children_ > 1) return false;
    if (type == runtime::xml::NODE_CDATA_SECTION) data_ = value.data();
    return true;
  }

  // Raises as CheckElementTag does for a node that is no OBJECT element.
  void CheckTag() const { MDatasetUtil::CheckElementTag(type_, runtime::xml::TextRef(name_), "OBJECT"); }
  std::string_view Id() const { return ViewOf(id_); }
  std::string_view Class() const { return ViewOf(class_); }
  // Whether the Class attribute is there and reads `name`, without measuring it.
  bool ClassIs(std::string_view name) const { return class_ != nullptr && runtime::xml::TextRef(class_) == name; }
  std::string_view Parent() const { return ViewOf(parent_); }
  // The text of the only child when that is a CDATA section, else null.
  const char* OnlyCData() const { return children_ == 1 ? data_ : nullptr; }

private:
  // Null: not there. Plain pointers, so that the reader costs nothing to
  // set up once per object.
  static void Take(const char*& into, runtime::xml::TextRef value) {
    if (into == nullptr) into = value.data();
  }
  static std::string_view ViewOf(const char* text) { return text != nullptr ? text : std::string_view(); }

  runtime::xml::NodeType type_ = runtime::xml::NODE_ELEMENT;
  const char* name_ = "";
  const char* id_ = nullptr;
  const char* class_ = nullptr;
  const char* parent_ = nullptr;
  const char* data_ = nullptr;
  int children_ = 0;
};

// The platform's error `number` with this library as its source. Out of
// line: the callers read a value at a time and stay small.
[[noreturn]] void RaiseLibraryError(int32_t number) {
  runtime::RaisePlatformError(number, std::string(MXMLProc::kLibraryName));
}

// What a pass over a row's text found besides the starts of its fields.
struct RowScan {
  size_t size = 0;
  bool lineEnd = false;  // a LF in it
  bool surplus = false;  // more separators than the class has fields
};

// One pass over a row's text, up to its character 0 (no row holds one): the
// start of field i (from 1) at positions[i], 0 where no separator reached,
// for `fields` fields. Rows are short: a call per separator and one more for
// a line end cost more than their bytes, so both are found together, 16
// bytes a compare.
RowScan ScanRow(const char* row, size_t fields, std::vector<size_t>& positions) {
  positions.assign(fields + 2, 0);
  positions[1] = 1;
  RowScan scan;
  scan.size = std::strlen(row);
  size_t field = 1;
  const auto separatorAt = [&](size_t at) {
    if (++field > fields + 1) {
      scan.surplus = true;
    } else {
      positions[field] = at + 2;
    }
  };
  size_t at = 0;
#if defined(__SSE2__)
  constexpr size_t kBlock = 16;
  if (scan.size >= kBlock) {
    const __m128i bar = _mm_set1_epi8(MDatasetUtil::kTokenDelimiter);
    const __m128i lf = _mm_set1_epi8('\n');
    // The last block ends with the row, over bytes the one before it read:
    // those are masked off.
    for (size_t block = 0; at < scan.size; block = std::min(block + kBlock, scan.size - kBlock)) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + block));
      const unsigned unread = ~((1u << (at - block)) - 1);
      if ((_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)) & unread) != 0) scan.lineEnd = true;
      auto bars = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, bar))) & unread;
      for (; bars != 0; bars &= bars - 1) separatorAt(block + static_cast<size_t>(__builtin_ctz(bars)));
      at = block + kBlock;
    }
  }
#endif
  for (; at < scan.size; ++at) {
    if (row[at] == MDatasetUtil::kTokenDelimiter) {
      separatorAt(at);
    } else if (row[at] == '\n') {
      scan.lineEnd = true;
    }
  }
  return scan;
}

}  // namespace

const std::string& CXMLObject::ClassName() const {
  static const std::string empty;
  return className_ ? *className_ : empty;
}

void CXMLObject::ClassName(std::string_view value) {
  if (value.empty()) MXMLProc::RaiseProcError(XMLProcObjectNoClass, "CXMLObject.ClassName.Let", {}, id_);
  if (!className_ || *className_ != value) className_ = MDatasetUtil::InternString(value);
}

void CXMLObject::ID(std::string_view value) {
  if (value.empty()) MXMLProc::RaiseProcError(XMLProcObjectNoID, "CXMLObject.ID.Let");
  id_ = value;
}

void CXMLObject::SetClassDecl(const std::shared_ptr<CXMLSchema>& schema) {
  // Objects of one class follow each other: the declaration is looked up
  // only when the class changes.
  if (classDecl_ && declSchema_ == schema.get() && declClassName_ == className_) return;
  try {
    classDecl_ = runtime::Deref(schema).ClassDecls()->Item(runtime::Variant(ClassName()));
    declSchema_ = schema.get();
    declClassName_ = className_;
  } catch (const runtime::ComError&) {
    classDecl_.reset();
    declSchema_ = nullptr;
    declClassName_.reset();
    MXMLProc::RaiseProcError(XMLProcObjectUnknownClass, "CXMLObject.SetClassDecl",
                             "Object ID='" + id_ + "' belongs to unknown class '" + ClassName() + "'");
  }
}

void CXMLObject::InitFromDOM(const runtime::xml::Node& element, const std::shared_ptr<CXMLSchema>& schema) {
  MXMLProc::PassOn("CXMLObject.InitFromDOM", [&] {
    if (!element) MDatasetUtil::CheckElementTag(element, "OBJECT");
    // A long answer passes here once per object: one read of the element
    // instead of a call per attribute and child.
    ObjectContent content;
    element.read(content);
    content.CheckTag();
    ID(content.Id());
    // Objects of one class follow each other: the name is taken only when it changes.
    if (!className_ || !content.ClassIs(*className_)) ClassName(content.Class());
    parentId_ = content.Parent();
    SetClassDecl(schema);
    // The usual row: one CDATA section and nothing else.
    if (const char* data = content.OnlyCData()) {
      members_.reset();
      TakeRow(data);
      return;
    }
    if (MDatasetUtil::HasMemberChild(element)) {
      dataString_.clear();
      positions_.clear();
      members_ = std::make_shared<CXMLObjectMembers>();
      members_->InitFromDOM(element, *classDecl_);
      return;
    }
    members_.reset();
    TakeRow(MDatasetUtil::ConcatCdataNodes(element).c_str());
  });
}

void CXMLObject::TakeRow(const char* row) {
  const auto fields = static_cast<size_t>(classDecl_->MemberDecls()->Count());
  RowScan scan = ScanRow(row, fields, positions_);
  if (scan.lineEnd) {
    // Each LF made CR LF moves the separators after it.
    dataString_ = MDatasetUtil::CrLfLineEnds(std::string(row, scan.size));
    scan = ScanRow(dataString_.c_str(), fields, positions_);
  } else {
    dataString_.assign(row, scan.size);
  }
  // More separators than the class has fields: the row does not fit it.
  if (scan.surplus) RaiseLibraryError(runtime::errSubscriptOutOfRange);
  positions_[fields + 1] = dataString_.size() + 2;
}

int32_t CXMLObject::FieldIndex(const runtime::Variant& key, std::string_view member) const {
  // The usual key, a position that is there, without the frame of the other roads.
  if (const int32_t* position = key.IfLong();
      position != nullptr && *position >= 1 && classDecl_ && *position <= classDecl_->MemberDecls()->Count()) {
    return *position;
  }
  return KeyIndex(key, member);
}

int32_t CXMLObject::KeyIndex(const runtime::Variant& key, std::string_view member) const {
  const int32_t count = classDecl_ ? classDecl_->MemberDecls()->Count() : 0;
  int32_t index = -1;
  if (const int32_t* position = key.IfLong()) {
    index = *position;
  } else if (key.Type() == runtime::vbInteger) {
    index = runtime::CLng(key);
  } else if (runtime::IsNumeric(key)) {
    const double position = runtime::CDbl(key);
    if (position >= 1 && position < count + 1) index = runtime::CLng(key);
  } else if (classDecl_) {
    index = classDecl_->MemberDecls()->Find(runtime::CStr(key));
  }
  if (index < 1 || index > count) RaiseNoMember(key, member);
  return index;
}

void CXMLObject::RaiseNoMember(const runtime::Variant& key, std::string_view member) const {
  MXMLProc::RaiseProcError(XMLProcObjectInvalidMemberName, member,
                           "Member '" + runtime::CStr(key) + "' is not valid for Class '" + ClassName() + "'.");
}

std::string_view CXMLObject::Field(int32_t index) const {
  // A member declared after the object was filled has no position in it, as
  // an index past the end of the positions the filling made.
  if (static_cast<size_t>(index) + 1 >= positions_.size()) RaiseLibraryError(runtime::errSubscriptOutOfRange);
  const size_t start = positions_[static_cast<size_t>(index)];
  const size_t next = positions_[static_cast<size_t>(index) + 1];
  // A row with fewer separators than fields has no start for the later ones.
  if (start == 0 || next <= start) RaiseLibraryError(runtime::errInvalidProcedureCall);
  return std::string_view(dataString_).substr(start - 1, next - start - 1);
}

runtime::Variant CXMLObject::MemberValue(const runtime::Variant& vMemberKey) const {
  if (members_) return Unescaped(members_->Item(vMemberKey)->Value());
  const int32_t index = FieldIndex(vMemberKey, "CXMLObject.MemberValue.Get");
  const std::string_view text = Field(index);
  if (text.empty()) return {};
  const CXMLDataMemberDecl& decl = classDecl_->MemberDecls()->At(index);
  // Text values, of whatever text type, come without conversion; the others
  // are never text.
  if (decl.XmlType() == MDatasetUtil::XmlType::String) {
    return runtime::Variant(MDatasetUtil::EscToTokenDelimiter(std::string(text)));
  }
  return MDatasetUtil::CoerceToVariant(text, decl.XmlType(), decl.DataType());
}

std::string CXMLObject::MemberRawString(const runtime::Variant& vMemberKey) const {
  if (members_) {
    const runtime::Variant& value = members_->Item(vMemberKey)->Value();
    return value.IsNull() ? std::string() : runtime::CStr(value);
  }
  return std::string(Field(FieldIndex(vMemberKey, "CXMLObject.MemberRawString.Get")));
}

}  // namespace markupworks
