#include "askwire/cxml_query.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "askwire/mxml_util_answers.hpp"
#include "askwire/mxml_util_requests.hpp"
#include "markupworks/gxmlproc.hpp"
#include "runtime/civil_date.hpp"
#include "runtime/com_error.hpp"
#include "runtime/date.hpp"
#include "runtime/text.hpp"
#include "toolbase/gutility.hpp"
#include "toolbase/mutility_locale.hpp"

namespace askwire {

namespace {

using runtime::Variant;
using runtime::xml::Node;

constexpr std::string_view kLoadSource = "CXML_Query.LoadRecordset";
constexpr int32_t kQuotedLength = 500;
constexpr char kNullMark = '\x05';
constexpr char kEscapedBar = '\x7f';

// A document-interface failure of the loader: what the DOM raises when a
// node the loader needs is not there.
[[noreturn]] void NodeMissing() { runtime::RaisePlatformError(runtime::errObjectNotSet, std::string(kLoadSource)); }

std::string UpperName(const Node& node) { return runtime::UCase(node.nodeName()); }

// The value of the node's first attribute (the class of an OBJECT or CLASS).
std::string FirstAttributeValue(const Node& node) {
  if (node.nodeType() != runtime::xml::NODE_ELEMENT) NodeMissing();
  const Node first = node.attributes().item(0);
  if (!first) NodeMissing();
  return first.nodeValue();
}

bool IsObjectName(runtime::xml::TextRef name) { return name == "OBJECT" || runtime::UCase(name.view()) == "OBJECT"; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int32_t Digits(std::string_view text, size_t at, size_t count) {
  int32_t value = 0;
  for (size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// The server's date text, "yyyy/mm/dd" or "yyyy/mm/dd hh:nn:ss" with fields
// in range, read directly to the date the utility object reads; any other
// text goes the utility object's way (which reports what it cannot read).
runtime::Date ServerDate(std::string_view text) {
  const bool withTime = text.size() == 19;
  const bool shaped = (text.size() == 10 || withTime) &&
                      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const auto digitsAt = [&](std::initializer_list<size_t> positions) {
    return std::all_of(positions.begin(), positions.end(), [&](size_t at) { return IsDigit(text[at]); });
  };
  if (shaped && digitsAt({0, 1, 2, 3, 5, 6, 8, 9}) && (!withTime || digitsAt({11, 12, 14, 15, 17, 18}))) {
    const int32_t year = Digits(text, 0, 4);
    const int32_t month = Digits(text, 5, 2);
    const int32_t day = Digits(text, 8, 2);
    if (year >= 100 && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
      int32_t seconds = 0;
      if (withTime) seconds = (Digits(text, 11, 2) * 3600 + Digits(text, 14, 2) * 60 + Digits(text, 17, 2)) % 86400;
      // DateSerial's day, whose count runs on past a month's end; from the
      // zero date on, DateAdd's sum is one addition, before it a date holds
      // its time the other way, which DateAdd knows.
      const int64_t serialDay = runtime::DaysFromCivil(year, month, day) - runtime::DaysFromCivil(1899, 12, 30);
      if (serialDay >= 0) return runtime::Date(static_cast<double>(serialDay) + seconds / 86400.0);
      return runtime::DateAdd("s", seconds, runtime::DateSerial(year, month, day));
    }
  }
  return toolbase::GUtility.NativeDateTime(text, false);
}

// One value of a row as the field of `type` takes it; `unescaped` holds a
// text the cell refers to.
void RowValue(int32_t type, std::string_view text, RowCell& cell, std::string& unescaped) {
  cell.isText = false;
  switch (type) {
    case toolbase::adDate:
      if (text.empty()) {
        cell.value = Variant::Null();
      } else {
        cell.value.Assign(ServerDate(text));
      }
      return;
    case toolbase::adVarChar:
    case toolbase::adLongVarChar:
      if (text.find(kNullMark) != std::string_view::npos) {
        cell.value = Variant::Null();
        return;
      }
      cell.isText = true;
      cell.text = text;
      if (text.find(kEscapedBar) != std::string_view::npos) {
        unescaped = markupworks::GXMLProc.EscToTokenDelimiter(std::string(text));
        cell.text = unescaped;
      }
      return;
    default:
      // A number's text is read by the recordset as a value set as text.
      if (text.empty()) {
        cell.value = Variant::Null();
      } else {
        cell.isText = true;
        cell.text = text;
      }
      return;
  }
}

// The values of a row's text: split at every "|", except that the one field
// of a one-field class takes an empty text as one empty value. Stops one
// past `fieldCount`, which is already a mismatch.
void SplitRow(std::string_view text, size_t fieldCount, std::vector<std::string_view>& values) {
  values.clear();
  if (text.empty()) {
    if (fieldCount == 1) values.emplace_back();
    return;
  }
  const char* at = text.data();
  const char* const end = at + text.size();
  for (;;) {
    const auto* bar = static_cast<const char*>(std::memchr(at, '|', static_cast<size_t>(end - at)));
    values.emplace_back(at, static_cast<size_t>((bar ? bar : end) - at));
    if (bar == nullptr || values.size() > fieldCount) return;
    at = bar + 1;
  }
}

// The children of DATA read in place, all in one call: no handle or copy of
// the text per row. A row in another form than one CDATA section takes a
// handle on its OBJECT, from a walk that moves only then.
class RowLoader final : public runtime::xml::NodeReader {
public:
  RowLoader(const Node& data, std::string_view className, std::vector<int32_t> types, Recordset& recordset)
      : walk_(data),
        className_(className),
        types_(std::move(types)),
        row_(types_.size()),
        unescaped_(types_.size()),
        recordset_(recordset) {}

  void Start(runtime::xml::NodeType type, runtime::xml::TextRef name) override {
    isObject_ = false;
    switch (type) {
      case runtime::xml::NODE_COMMENT: return;
      case runtime::xml::NODE_ELEMENT: break;
      default: MXML_Util::RaiseError(xmlqIllegalNodeType, "Illegal Node Type in data");
    }
    if (!IsObjectName(name)) MXML_Util::RaiseError(xmlqNonObjectElement, "Non-OBJECT Element in data");
    isObject_ = true;
    ++objects_;
    firstAttribute_.reset();
    section_ = {};
    oneSection_ = false;
    children_ = 0;
  }
  void Attribute(runtime::xml::TextRef, runtime::xml::TextRef value) override {
    if (!firstAttribute_) firstAttribute_ = value;
  }
  // Only a class asked by name is told by an attribute: a row's others cost
  // a walk and a length each, for nothing.
  bool ReadsAttributes() const override { return !className_.empty(); }
  bool Child(runtime::xml::NodeType type, runtime::xml::TextRef, runtime::xml::TextRef value) override {
    oneSection_ = ++children_ == 1 && type == runtime::xml::NODE_CDATA_SECTION;
    if (oneSection_) section_ = value.view();
    return oneSection_;
  }
  void End() override {
    if (!isObject_) return;
    if (!className_.empty()) {
      if (!firstAttribute_) NodeMissing();
      if (*firstAttribute_ != className_) return;
    }
    std::string_view text = section_;
    if (!oneSection_ || text.find('\n') != std::string_view::npos) {
      joined_ = markupworks::GXMLProc.ChildCDATAText(Object());
      text = joined_;
    }
    const size_t fieldCount = types_.size();
    SplitRow(text, fieldCount, values_);
    if (values_.size() != fieldCount) MXML_Util::RaiseError(xmlqFieldCount, "Field count mismatch");
    // The whole row is read before it is added: a value that does not
    // convert leaves the rows before it.
    for (size_t i = 0; i < fieldCount; ++i) RowValue(types_[i], values_[i], row_[i], unescaped_[i]);
    recordset_.AddRow(row_);
  }

private:
  // The OBJECT being read, the walk caught up with it.
  const Node& Object() {
    for (; walked_ < objects_; ++walked_) {
      if (!walk_.Next()) NodeMissing();
    }
    return walk_.Current();
  }

  runtime::xml::ElementWalk walk_;
  size_t walked_ = 0;   // elements the walk has passed
  size_t objects_ = 0;  // elements read
  bool isObject_ = false;
  std::optional<runtime::xml::TextRef> firstAttribute_;
  std::string_view section_;
  bool oneSection_ = false;
  int children_ = 0;
  std::string_view className_;
  std::vector<int32_t> types_;
  std::vector<std::string_view> values_;
  std::vector<RowCell> row_;
  std::vector<std::string> unescaped_;
  std::string joined_;
  Recordset& recordset_;
};

}  // namespace

CXML_Query::CXML_Query()
    : recordset_(std::make_shared<Recordset>()), document_(std::make_shared<runtime::xml::Document>()) {}

std::string CXML_Query::BuildSqlRequest(std::string_view sSql, std::string_view sHostName, int32_t nPortNumber,
                                        std::string_view sUserName, std::string_view sPassword,
                                        int32_t nTimeOut) const {
  const std::string sql = toolbase::GUtility.SplitCDATA(sSql);
  if (sHostName.empty()) {
    return toolbase::GUtility.SubstituteArgs(
        "<QUERY Type='DB'><SET_VALUE Name='DB.DataSeparator' Value='|'/><SQL><![CDATA[$1]]></SQL></QUERY>",
        {Variant(sql)});
  }
  const std::string remote = MXML_Util::XMLAttrStr("RemoteHost", sHostName) +
                             MXML_Util::XMLAttrStr("RemotePort", std::to_string(nPortNumber)) +
                             MXML_Util::XMLAttrStr("RemoteUser", sUserName) +
                             MXML_Util::XMLAttrStr("RemotePassword", sPassword) +
                             MXML_Util::XMLAttrStr("RemoteTimeout", std::to_string(nTimeOut));
  return toolbase::GUtility.SubstituteArgs(
      "<QUERY Type='DB' $2><SET_VALUE Name='DB.DataSeparator' Value='|'/><SQL><![CDATA[$1]]></SQL></QUERY>",
      {Variant(sql), Variant(remote)});
}

int32_t CXML_Query::MapFieldType(std::string_view sType) {
  const std::string type = runtime::UCase(sType);
  if (type == "STRING") return toolbase::adVarChar;
  if (type == "INT") return toolbase::adInteger;
  if (type == "DATE" || type == "TIME") return toolbase::adDate;
  if (type == "FLOAT" || type == "DOUBLE") return toolbase::adDouble;
  return 0;
}

void CXML_Query::SendRequest(const std::string& request) {
  std::string answer = markupworks::GXMLProc.RunQuerySync(request, false);
  if (!document_) document_ = std::make_shared<runtime::xml::Document>();
  if (!document_->loadXML(std::move(answer))) {
    MXML_Util::RaiseError(xmlqParseFailed, "XML Parser could not load document", "");
  }
  MXML_Util::ValidateServerResponse(*document_);
}

void CXML_Query::Query(std::string_view sSql, std::string_view sHostName, int32_t nPortNumber,
                       std::string_view sUserName, std::string_view sPassword, int32_t nTimeOut) {
  SendRequest(BuildSqlRequest(sSql, sHostName, nPortNumber, sUserName, sPassword, nTimeOut));
  LoadRecordset({});
}

void CXML_Query::Execute(std::string_view sSql, std::string_view sHostName, int32_t nPortNumber,
                         std::string_view sUserName, std::string_view sPassword, int32_t nTimeOut) {
  SendRequest(BuildSqlRequest(sSql, sHostName, nPortNumber, sUserName, sPassword, nTimeOut));
}

void CXML_Query::CloseRecset() {
  if (recordset_->State() != adStateClosed) recordset_->Close();
}

void CXML_Query::LoadRecordset(std::string_view sClassName) {
  if (!document_) MXML_Util::RaiseError(xmlqSchemaMissing, "DOM Error: Unknown");
  const Node root = document_->documentElement();
  if (!root) NodeMissing();
  const Node dataset = root.firstChild();
  if (!dataset) NodeMissing();
  const Node schema = dataset.firstChild();
  if (!schema) {
    MXML_Util::RaiseError(xmlqSchemaMissing, "DOM Error: " + runtime::Left(document_->xml(), kQuotedLength));
  }
  if (UpperName(schema) != "SCHEMA") {
    MXML_Util::RaiseError(xmlqSchemaMissing, "SCHEMA block not in expected position in DOM");
  }

  Node classNode;
  if (sClassName.empty()) {
    classNode = schema.firstChild();
    if (!classNode || UpperName(classNode) != "CLASS") {
      MXML_Util::RaiseError(xmlqClassMissing, "CLASS block not in expected position in DOM");
    }
  } else {
    for (Node child = schema.firstChild(); child && !classNode; child = child.nextSibling()) {
      if (FirstAttributeValue(child) == sClassName) classNode = child;
    }
    if (!classNode) NodeMissing();
  }

  const Node data = schema.nextSibling();
  if (!data || UpperName(data) != "DATA") {
    MXML_Util::RaiseError(xmlqDataMissing, "DATA block not in expected position in DOM");
  }

  Recordset& recordset = *recordset_;
  if (recordset.State() == adStateOpen) recordset.Close();
  askwire::Fields& fields = *recordset.Fields();
  for (Node member = classNode.firstChild(); member; member = member.nextSibling()) {
    if (member.baseName() != "DATAMEMBER") continue;
    const std::optional<std::string> type = member.getAttribute("Type");
    const std::optional<std::string> name = member.getAttribute("Name");
    // A member without them would load its values under another's name.
    if (!type || !name) MXML_Util::RaiseError(xmlqSchemaMissing, "DATAMEMBER without Name or Type");
    const std::optional<std::string> length = member.getAttribute("Length");
    // 32 bits: text columns may be declared longer than 32767.
    const int32_t size = length ? runtime::CLng(Variant(*length)) : 0;
    const int32_t adType = MapFieldType(*type);
    if (adType == toolbase::adVarChar && size == 0) {
      fields.Append(*name, toolbase::adLongVarChar, -1, kFieldAttributes);
    } else {
      fields.Append(*name, adType, size, kFieldAttributes);
    }
  }
  recordset.Open();

  std::vector<int32_t> types;
  for (const auto& field : fields) types.push_back(field->Type());
  RowLoader loader(data, sClassName, std::move(types), recordset);
  data.readChildren(loader);
  if (!recordset.EOF_()) recordset.MoveFirst();
}

}  // namespace askwire
