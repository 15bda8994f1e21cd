// CXML_BulkInsert: builds the text of one bulk insert request, a table's
// columns and then any number of rows, so that many rows reach the data
// server in one request. It only builds text; the caller sends it:
//
//   CXML_BulkInsert bulk;
//   bulk.Initialize();
//   bulk.AppendClassStart("PM_StringTable");
//   bulk.AppendField("Id", "INT");
//   bulk.AppendField("Ordinal", "INT");
//   bulk.AppendField("StringData", "STRING");
//   bulk.AppendClassEnd();
//   bulk.AppendObject("PM_StringTable", "7|1|first chunk");
//   bulk.Terminate();
//   GXML_Query.ExecuteXMLRequest(bulk.Query()->Value());
//
// A row is the values in column order separated by "|"; a "|" inside a value
// must already be character 127. The row is not touched except that "]]>"
// is split over two CDATA sections. Class, column and type names go in as
// they are, between single quotes, unescaped: the library's callers use
// fixed names. Neither the order of the calls nor the names are checked, and
// nothing is raised here but the buffer's own failures.
#pragma once

#include <memory>
#include <string_view>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace toolbase {
class CString;
}

namespace askwire {

class CXML_BulkInsert : public runtime::Object {
public:
  CXML_BulkInsert();

  // The request buffer itself (not a copy); empty before Initialize.
  const std::shared_ptr<toolbase::CString>& Query() const noexcept { return buffer_; }
  // Empty the buffer and start a request (again at any time).
  void Initialize();
  // As Initialize, declaring the dates of the rows as "%Y/%m/%d".
  void InitializeForDates();
  void AppendClassStart(std::string_view ClassName);
  void AppendField(std::string_view sFieldName, std::string_view sDatatype);
  // Closes the class and the schema: one request carries one table.
  void AppendClassEnd();
  // Always Empty.
  runtime::Variant AppendObject(std::string_view sClass, std::string_view sVal);
  void Terminate();

private:
  std::shared_ptr<toolbase::CString> buffer_;
};

}  // namespace askwire
