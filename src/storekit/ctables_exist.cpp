/*
 * Builds one lookup text per question and keeps each answer under it, so the same question finds
 * its earlier answer. Add and callers share KeyOf, while Item and Remove take either that text or
 * a position.
 */
#include "storekit/ctables_exist.hpp"

namespace storekit {

namespace {

using runtime::Variant;

// Only a string or Empty is taken as key text. The number 2 means the second entry, but the string
// "2" is looked up as a key.
bool IsPosition(const Variant& v) { return v.Type() != runtime::vbString && v.Type() != runtime::vbEmpty; }

std::string_view KindTag(ExistenceCheck kind) {
  switch (kind) {
    case ExistenceCheck::Table: return "table|";
    case ExistenceCheck::Column: return "column|";
    case ExistenceCheck::Procedure: return "procedure|";
  }
  return {};
}

}  // namespace

// Column, "A", "B" without a host gives "column|A.B"; with host "h" and port 1521 it gives
// "column|A.B:h:1521". Without a host the port is dropped.
std::string CTablesExist::KeyOf(ExistenceCheck kind, std::string_view sTableName, std::string_view sFieldName,
                                std::string_view sServerName, int32_t nPortId) {
  std::string key = std::string(KindTag(kind)) + std::string(sTableName);
  if (!sFieldName.empty()) key += "." + std::string(sFieldName);
  if (!sServerName.empty()) key += ":" + std::string(sServerName) + ":" + std::to_string(nPortId);
  return key;
}

std::shared_ptr<CTableExists> CTablesExist::Add(ExistenceCheck kind, std::string_view sTableName, bool fExists,
                                                std::string_view sFieldName, std::string_view sServerName,
                                                int32_t nPortId, int32_t nTimeOut) {
  auto answer = std::make_shared<CTableExists>();
  answer->Exists(fExists);
  answer->TableName(sTableName);
  answer->FieldName(sFieldName);
  answer->ServerName(sServerName);
  answer->PortId(nPortId);
  answer->TimeOut(nTimeOut);
  // The time-out and the answer itself stay out of the key, so asking again with another time-out
  // meets the same entry. The caller shares the stored object, and a change to it changes the
  // cached answer.
  entries_.Add(answer, KeyOf(kind, sTableName, sFieldName, sServerName, nPortId));
  return answer;
}

std::shared_ptr<CTableExists> CTablesExist::Item(const Variant& vntIndexKey) const {
  const std::shared_ptr<CTableExists>* found =
      IsPosition(vntIndexKey) ? entries_.Item(runtime::CLng(vntIndexKey)) : entries_.Item(runtime::CStr(vntIndexKey));
  return found ? *found : nullptr;
}

void CTablesExist::Remove(const Variant& vntIndexKey) {
  if (IsPosition(vntIndexKey)) {
    entries_.Delete(runtime::CLng(vntIndexKey));
  } else {
    entries_.Delete(runtime::CStr(vntIndexKey));
  }
}

}  // namespace storekit
