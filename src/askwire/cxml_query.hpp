// CXML_Query: a SQL statement sent over the process's data-server
// connection. Query loads the answer's rows into the object's recordset,
// which the caller reads row by row; Execute sends a statement and only
// checks the answer. With a host the data server forwards the statement to
// that server.
//
//   auto q = std::make_shared<CXML_Query>();
//   q->Query("SELECT TASK_ID, REPORT_NAME FROM REPORT_STATUS_V");
//   for (; !q->EOF_(); q->MoveNext()) Use(q->Fields()->Item("task_id")->Value());
//
// Nothing is caught or logged here: transport failures, 28001 for an answer
// that does not parse, 28004 for a server error (see GXML_Query.XMLError),
// the loader's 28005 to 28011 and the recordset's errors reach the caller
// unchanged. A failed Query leaves the previous rows readable unless it
// failed after the loader began to replace them (see LoadRecordset).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "askwire/recordset.hpp"
#include "runtime/object.hpp"
#include "runtime/xml.hpp"

namespace askwire {

namespace testing {
struct CXML_QueryAccess;
}

class CXML_Query : public runtime::Object {
public:
  CXML_Query();

  const std::shared_ptr<Recordset>& RecordSet() const noexcept { return recordset_; }
  const std::string& TableName() const noexcept { return tableName_; }
  void TableName(std::string_view value) { tableName_ = value; }

  // nTimeOut only travels in RemoteTimeout; the wait is the transport's own.
  void Query(std::string_view sSql, std::string_view sHostName = {}, int32_t nPortNumber = 0,
             std::string_view sUserName = {}, std::string_view sPassword = {}, int32_t nTimeOut = 60);
  void Execute(std::string_view sSql, std::string_view sHostName = {}, int32_t nPortNumber = 0,
               std::string_view sUserName = {}, std::string_view sPassword = {}, int32_t nTimeOut = 0);

  bool IsOpen() const noexcept { return recordset_->State() == adStateOpen; }
  int32_t RowCount() const { return recordset_->RecordCount(); }
  bool BOF() const { return recordset_->BOF(); }
  bool EOF_() const { return recordset_->EOF_(); }
  const std::shared_ptr<askwire::Fields>& Fields() const noexcept { return recordset_->Fields(); }
  int32_t FieldCount() const noexcept { return recordset_->Fields()->Count(); }
  std::string Filter() const { return recordset_->Filter(); }
  void Filter(std::string_view criteria) { recordset_->Filter(criteria); }
  void MoveNext() { recordset_->MoveNext(); }
  void MovePrevious() { recordset_->MovePrevious(); }
  void MoveFirst() { recordset_->MoveFirst(); }
  void MoveLast() { recordset_->MoveLast(); }
  void Move(int32_t lNumRecords, int32_t lStart = adBookmarkFirst) { recordset_->Move(lNumRecords, lStart); }
  void CloseRecset();

  // Library-internal: the document the next LoadRecordset reads (none: it
  // raises 28005 "DOM Error: Unknown").
  void SetDocument(std::shared_ptr<runtime::xml::Document> xDoc) { document_ = std::move(xDoc); }
  // Builds the recordset from the document: the first class of the answer,
  // or the class whose first attribute is sClassName. The schema, class and
  // data blocks are found before anything changes; the recordset is then
  // closed, given the new fields (it stays closed when that fails) and
  // opened, and the rows are added (a failing row leaves the rows before it).
  void LoadRecordset(std::string_view sClassName);

private:
  friend struct testing::CXML_QueryAccess;

  std::string BuildSqlRequest(std::string_view sSql, std::string_view sHostName, int32_t nPortNumber,
                              std::string_view sUserName, std::string_view sPassword, int32_t nTimeOut) const;
  // 200 STRING, 3 INT, 7 DATE and TIME, 5 FLOAT and DOUBLE, 0 otherwise.
  static int32_t MapFieldType(std::string_view sType);
  // Sends the request and parses and checks its answer into the document.
  void SendRequest(const std::string& request);

  std::shared_ptr<Recordset> recordset_;
  std::shared_ptr<runtime::xml::Document> document_;
  std::string tableName_;
};

}  // namespace askwire
