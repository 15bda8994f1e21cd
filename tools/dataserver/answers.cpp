/*
 * Builds the XML text of the server's answers and reads a dataset answer back into a table. Each
 * answer starts as a small document put together through Response and then serialized. Dataset
 * goes one step further: it serializes the document with an empty DATA element and then writes the
 * rows as plain text in its place, one Cell per value. ReadDataset undoes this by splitting each
 * row's text at the separator.
 */
#include "dataserver/answers.hpp"

#include <malloc.h>

#include "dataserver/dates.hpp"
#include "runtime/xml.hpp"
#include "toolbase/mutility_cdata.hpp"

namespace dataserver::answers {

namespace xml = runtime::xml;

namespace {

// How much answer text is written between two returns of freed row memory.
constexpr size_t kTrimEvery = 8u << 20;

// XML text cannot hold the character 0.
std::string Clean(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\0') out += c;
  }
  return out;
}

// Holds the document of one answer while it is built. doc_ stands before root_ because the
// constructor creates the root from it, and members are initialized in the order of their
// declaration.
class Response {
public:
  explicit Response(int64_t id, bool error = false) : root_(doc_.createElement("RESPONSE")) {
    if (error) root_.setAttribute("Status", "ERROR");
    root_.setAttribute("Id", std::to_string(id));
    doc_.documentElement(root_);
  }

  xml::Node Add(const xml::Node& parent, std::string_view name) const {
    return parent.appendChild(doc_.createElement(name));
  }
  xml::Node Add(std::string_view name) const { return Add(root_, name); }
  void Set(const xml::Node& element, std::string_view name, std::string_view value) const {
    element.setAttribute(name, Clean(value));
  }
  std::string Text() const { return doc_.xml(); }

private:
  xml::Document doc_;
  xml::Node root_;
};

// One character replaces one character, so the text never grows: "a|b" becomes a, character 127,
// b, still three bytes. The size estimate in Dataset relies on this.
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '|') {
      out += kEscapedBar;
    } else if (c != '\0') {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string Error(int64_t id, const ErrorInfo& error) {
  Response response(id, true);
  xml::Node element = response.Add("ERROR");
  response.Set(element, "Message", error.message);
  response.Set(element, "Context", error.context);
  response.Set(element, "Originator", "dataserver");
  response.Set(element, "Code", std::to_string(error.code));
  response.Set(element, "VendorMessage", error.vendorMessage);
  response.Set(element, "Data", error.data);
  return response.Text();
}

std::string Cell(const Value& value, ColumnKind kind) {
  const std::optional<std::string> text = ToText(value);
  if (!text) return kind == ColumnKind::String ? std::string(1, kNullText) : std::string();
  if (kind == ColumnKind::Date) {
    // A text in a date column that does not parse as a date falls through and is written as it
    // stands.
    if (const auto date = dates::Parse(*text)) return dates::Wire(*date);
  }
  return Escaped(*text);
}

std::string Dataset(int64_t id, RowSet rows, std::string_view separator) {
  Response response(id);
  xml::Node dataset = response.Add("DATASET");
  xml::Node cls = response.Add(response.Add(dataset, "SCHEMA"), "CLASS");
  response.Set(cls, "Name", "ROW");
  for (const ColumnInfo& column : rows.columns) {
    xml::Node member = response.Add(cls, "DATAMEMBER");
    response.Set(member, "Name", column.name);
    response.Set(member, "Type", KindName(column.kind));
    if (column.kind == ColumnKind::String && column.length > 0) {
      response.Set(member, "Length", std::to_string(column.length));
    }
  }
  response.Add(dataset, "DATA");
  std::string text = response.Text();
  if (rows.rows.empty()) return text;

  // The rows go straight into the text, each freed once written: as nodes
  // of a document they would take several times the answer's size.
  constexpr std::string_view kEmptyData = "<DATA/>";
  // The search runs from the end because DATA was added last. What follows it, the closing tags of
  // DATASET and RESPONSE, is kept in end and put back after the rows.
  const size_t at = text.rfind(kEmptyData);
  const std::string end = text.substr(at + kEmptyData.size());
  text.resize(at);
  // Reserving once avoids regrowing a large text, which would hold the old and the new buffer at
  // the same time. A row's wrapper takes 47 characters plus its number, which 64 covers; a value
  // that is not a string counts as 24. An estimate that is too low only costs a regrowth.
  size_t estimate = text.size() + end.size() + 16;
  for (const auto& row : rows.rows) {
    estimate += 64 + row.size() * separator.size();
    for (const Value& value : row) {
      const auto* chars = std::get_if<std::string>(&value);
      estimate += chars != nullptr ? chars->size() : 24;
    }
  }
  text.reserve(estimate);
  text += "<DATA>";
  int64_t number = 0;
  std::string line;
  size_t trimmed = text.size();
  for (auto& row : rows.rows) {
    line.clear();
    for (size_t c = 0; c < row.size(); ++c) {
      if (c > 0) line += separator;
      line += Cell(row[c], rows.columns[c].kind);
    }
    // Swapping with an empty vector gives the row's memory back now, where clear() would keep the
    // vector's capacity. The row already stands in line, so nothing reads it again.
    std::vector<Value>().swap(row);
    // The freed rows lie below rows still held: without this the heap keeps
    // their pages, and the peak is all rows and all text together.
    if (text.size() - trimmed > kTrimEvery) {
      ::malloc_trim(0);
      trimmed = text.size();
    }
    text += "<OBJECT Class=\"ROW\" Id=\"";
    text += std::to_string(++number);
    text += "\"><![CDATA[";
    // A CDATA section ends at the first "]]>", so a row that holds these characters has to be
    // spread over several sections.
    text += line.find("]]>") == std::string::npos ? line : toolbase::MUtility::SplitCDATA(line);
    text += "]]></OBJECT>";
  }
  text += "</DATA>";
  text += end;
  return text;
}

std::string Result(int64_t id, std::optional<int64_t> rows) {
  Response response(id);
  xml::Node result = response.Add("RESULT");
  // No count leaves the attribute out, whereas a count of 0 is written as Rows="0".
  if (rows) response.Set(result, "Rows", std::to_string(*rows));
  return response.Text();
}

std::string Element(int64_t id, std::string_view name,
                    const std::vector<std::pair<std::string, std::string>>& attributes) {
  Response response(id);
  xml::Node element = response.Add(name);
  for (const auto& [attribute, value] : attributes) response.Set(element, attribute, value);
  return response.Text();
}

std::string Procedure(int64_t id, std::string_view name, const std::vector<ProcedureArg>& args) {
  Response response(id);
  xml::Node procedure = response.Add("PROCEDURE");
  response.Set(procedure, "Name", name);
  for (const ProcedureArg& arg : args) {
    xml::Node element = response.Add(procedure, "ARG");
    if (arg.value) response.Set(element, "Value", *arg.value);
    response.Set(element, "Type", arg.type);
    response.Set(element, "Name", arg.name);
  }
  return response.Text();
}

std::optional<Table> ReadDataset(std::string_view answer, std::string_view separator) {
  xml::Document doc;
  // An empty separator is refused: the search below would find it at the same place again and
  // again and never end.
  if (!doc.loadXML(answer) || separator.empty()) return std::nullopt;
  const xml::Node cls = doc.selectSingleNode("/RESPONSE/DATASET/SCHEMA/CLASS");
  const xml::Node data = doc.selectSingleNode("/RESPONSE/DATASET/DATA");
  if (!cls || !data) return std::nullopt;
  Table table;
  for (xml::Node member = cls.firstChild(); member; member = member.nextSibling()) {
    if (member.nodeName() == "DATAMEMBER") table.columns.push_back(member.getAttribute("Name").value_or(""));
  }
  for (xml::Node object = data.firstChild(); object; object = object.nextSibling()) {
    if (object.nodeName() != "OBJECT") continue;
    const std::string line = object.text();
    std::vector<std::optional<std::string>> row;
    size_t start = 0;
    // N separators give N + 1 values: "a||c" gives "a", "" and "c", and an empty line gives one
    // empty value. The split comes before the bars are restored, so a bar inside a value is not
    // taken for a separator.
    for (;;) {
      const size_t end = line.find(separator, start);
      std::string value = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
      for (char& c : value) {
        if (c == kEscapedBar) c = '|';
      }
      if (value.find(kNullText) != std::string::npos) {
        row.emplace_back(std::nullopt);
      } else {
        row.emplace_back(std::move(value));
      }
      if (end == std::string::npos) break;
      start = end + separator.size();
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace dataserver::answers
