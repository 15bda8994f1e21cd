/*
 * Looks up a column's length in a map first and asks the server only on a miss.
 */
#include "storekit/ccolumn_length_cache.hpp"

#include "runtime/text.hpp"
#include "storekit/mdbutil_literals.hpp"
#include "storekit/mdbutil_queries.hpp"

namespace storekit {

int32_t CColumnLengthCache::ColumnLength(std::string_view sTable, std::string_view sColumn) {
  // The lower-cased names go into the query as well as the key, so every spelling asks the server
  // the same question.
  const std::string table = runtime::LCase(sTable);
  const std::string column = runtime::LCase(sColumn);
  const std::string key = table + ":" + column;
  if (const auto kept = lengths_.find(key); kept != lengths_.end()) return kept->second;
  const int32_t length = MDBUtil::ExecuteFunctionReturningLong(
      "FS_GetColumnLength", MDBUtil::DBStr(table)->Value() + "," + MDBUtil::DBStr(column)->Value());
  if (length > 0) lengths_[key] = length;
  return length;
}

}  // namespace storekit
