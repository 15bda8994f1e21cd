/*
 * Finds out whether a server lists a given name and value, and keeps the answers in a keyed
 * collection. AddNew counts the matching rows through MDBUtil::ExecuteQuery and stores the result
 * under the text that KeyOf builds. It does not look for the key first, so a caller using the
 * collection as a cache checks Exists or Item beforehand. Values returns copies, whereas Item
 * hands out the stored object itself, so changes made to that show in the collection.
 */
#include "storekit/csystem_values.hpp"

#include "askwire/cxml_query.hpp"
#include "storekit/mdbutil_literals.hpp"
#include "storekit/mdbutil_queries.hpp"

namespace storekit {

namespace {

using runtime::Variant;

// A string is a key even when it looks like a number: "3" searches for the key "3", while 3 means
// the third member. Empty is handled as key text too, not as position 0.
bool IsPosition(const Variant& v) { return v.Type() != runtime::vbString && v.Type() != runtime::vbEmpty; }

// The server lists the pair at least once.
bool AnswerCounts(const std::shared_ptr<askwire::CXML_Query>& query) {
  // No query and no row both count as "not listed", so a failed question cannot be told from a
  // negative answer.
  if (!query || query->EOF_()) return false;
  const Variant& count = query->Fields()->Item(0)->Value();
  return !count.IsNull() && runtime::Compare(count, Variant(0)) > 0;
}

}  // namespace

std::string CSystemValues::KeyOf(std::string_view sName, std::string_view sValue, std::string_view sHostName,
                                 int32_t nPortNumber) {
  std::string key = std::string(sName) + "." + std::string(sValue);
  // Without a host the port is left out: name "A", value "1" and port 7 give just "A.1".
  if (!sHostName.empty()) key += ":" + std::string(sHostName) + ":" + std::to_string(nPortNumber);
  return key;
}

std::shared_ptr<CSystemValues> CSystemValues::Values(const Variant& sName, int32_t nPortId,
                                                     std::string_view sServerName) const {
  const std::string name = runtime::CStr(sName);
  auto selected = std::make_shared<CSystemValues>();
  for (const auto& member : members_) {
    if (member->Name() != name) continue;
    // The port matters only together with a server name; nPortId on its own filters nothing.
    if (!sServerName.empty() && (member->ServerName() != sServerName || member->PortId() != nPortId)) continue;
    selected->AddValue(member->Clone());
  }
  return selected;
}

void CSystemValues::AddValue(const std::shared_ptr<CSystemValue>& sv) {
  const CSystemValue& value = runtime::Deref(sv, "CSystemValues.AddValue");
  if (members_.Exists(value.Key())) return;
  members_.Add(sv, value.Key());
}

bool CSystemValues::Exists(std::string_view sKey) const { return members_.Exists(sKey); }

std::shared_ptr<CSystemValue> CSystemValues::AddNew(std::string_view sName, std::string_view sValue,
                                                    std::string_view sHostName, int32_t nPortNumber,
                                                    std::string_view sUserName, std::string_view sPassword,
                                                    int32_t nTimeOut) {
  // Quotes are doubled: as they stand they would break the statement or
  // change what it asks.
  const std::string sql = "SELECT COUNT(name) FROM VQ_SYSTEM_VALUES_V WHERE name = '" +
                          MDBUtil::DoubledQuotes(sName) + "' AND value = '" + MDBUtil::DoubledQuotes(sValue) + "'";
  const auto query = MDBUtil::ExecuteQuery(sql, false, sHostName, nPortNumber, sUserName, sPassword, nTimeOut);
  const bool exists = AnswerCounts(query);
  // Closed before the answer is added, because members_.Add raises an error for a known key and
  // would skip a later close.
  if (query) query->CloseRecset();

  auto value = std::make_shared<CSystemValue>();
  value->PortId(nPortNumber);
  value->ServerName(sHostName);
  value->TimeOut(nTimeOut);
  value->Value(sValue);
  value->Name(sName);
  value->Exists(exists);
  value->Key(KeyOf(sName, sValue, sHostName, nPortNumber));
  members_.Add(value, value->Key());
  return value;
}

std::shared_ptr<CSystemValue> CSystemValues::Item(const Variant& vntIndexKey) const {
  const std::shared_ptr<CSystemValue>* found =
      IsPosition(vntIndexKey) ? members_.Item(runtime::CLng(vntIndexKey)) : members_.Item(runtime::CStr(vntIndexKey));
  return found ? *found : nullptr;
}

void CSystemValues::Remove(const Variant& vntIndexKey) {
  if (IsPosition(vntIndexKey)) {
    members_.Delete(runtime::CLng(vntIndexKey));
  } else {
    members_.Delete(runtime::CStr(vntIndexKey));
  }
}

}  // namespace storekit
