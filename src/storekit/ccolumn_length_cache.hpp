// CColumnLengthCache: the declared lengths of text columns, asked of the
// server's FS_GetColumnLength once per table and column (in any letter
// case). Made by the library only: GDBUtil.DBColumnLength keeps one per
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/object.hpp"

namespace storekit {

class CColumnLengthCache : public runtime::Object {
public:
  // The kept length, or the server's answer, which is kept when above 0; an
  // unknown column, a NULL or a failed query give 0 (the failure shown by
  // ExecuteQuery), and the next call asks again.
  int32_t ColumnLength(std::string_view sTable, std::string_view sColumn);
  void Clear() { lengths_.clear(); }

private:
  std::unordered_map<std::string, int32_t> lengths_;  // "table:column", lower case
};

}  // namespace storekit
