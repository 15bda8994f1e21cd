// The texts of the server's answers. Every answer is one RESPONSE element with
// an Id attribute (the request's number on its connection) and at least one
// child; an error answer starts with Status="ERROR" and holds one ERROR
// element whose first attribute is Message.
//
//   <RESPONSE Id="3"><DATASET><SCHEMA><CLASS Name="ROW">
//     <DATAMEMBER Name="TASK_ID" Type="INT"/>...</CLASS></SCHEMA>
//     <DATA><OBJECT Class="ROW" Id="1"><![CDATA[101|Sales...]]></OBJECT>...</DATA></DATASET></RESPONSE>
//
// Row values: the separator between values, character 127 for a "|" inside
// a value, character 5 for a NULL text (a NULL of another type is empty),
// dates as "yyyy/mm/dd hh:nn:ss", numbers with "." and all their digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataserver/database.hpp"

namespace dataserver::answers {

inline constexpr char kNullText = '\x05';
inline constexpr char kEscapedBar = '\x7f';

struct ErrorInfo {
  std::string message;
  std::string context;
  int32_t code = 0;
  std::string vendorMessage;
  std::string data;
};

std::string Error(int64_t id, const ErrorInfo& error);
// Takes the rows, and frees each one once it is written.
std::string Dataset(int64_t id, RowSet rows, std::string_view separator);
// <RESULT Rows="n"/>, or <RESULT/> without a count.
std::string Result(int64_t id, std::optional<int64_t> rows);
// One element <name attribute="value" .../> in the RESPONSE.
std::string Element(int64_t id, std::string_view name,
                    const std::vector<std::pair<std::string, std::string>>& attributes);

struct ProcedureArg {
  std::optional<std::string> value;  // no Value attribute for NULL
  std::string type;
  std::string name;
};
std::string Procedure(int64_t id, std::string_view name, const std::vector<ProcedureArg>& args);

// One value as it stands in a row.
std::string Cell(const Value& value, ColumnKind kind);

// The rows of a DATASET answer, read back (for our client): column names and
// the values with "|" restored; a NULL text is std::nullopt. std::nullopt
// when the text is not such an answer.
struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;
};
std::optional<Table> ReadDataset(std::string_view answer, std::string_view separator = "|");

}  // namespace dataserver::answers
