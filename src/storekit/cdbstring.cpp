/*
 * Keeps one long text as ordered rows under an Id and puts it together again. The writing
 * operations first settle the Id and compute a plan of rows, then open a transaction, delete the
 * old rows where there may be some, and insert the new ones. Planning comes before the transaction
 * because it can refuse the text, and then nothing has been deleted. Small plans go out as single
 * INSERTs, larger ones as one bulk request.
 */
#include "storekit/cdbstring.hpp"

#include <string>

#include "askwire/cxml_bulkinsert.hpp"
#include "askwire/cxml_query.hpp"
#include "askwire/gxml_query.hpp"
#include "markupworks/gxmlproc.hpp"
#include "noticedesk/gmsghandler.hpp"
#include "runtime/variant.hpp"
#include "storekit/long_text_rows.hpp"
#include "storekit/mdbstring.hpp"
#include "storekit/mdbutil_literals.hpp"
#include "storekit/mdbutil_queries.hpp"
#include "toolbase/cnamed_values.hpp"

namespace storekit {

namespace {

using askwire::GXML_Query;
using noticedesk::GMsgHandler;

constexpr std::string_view kSource = "DBUtil.CDBString.";

// The text must stay free of apostrophes, because ExecuteXMLQuery puts it inside a single-quoted
// attribute.
std::string SelectRows(int32_t id) {
  return "SELECT StringData FROM PM_StringTable WHERE Id = " + std::to_string(id) + " ORDER BY Ordinal";
}

// Runs `write` in one server transaction; any failure rolls it back and
// reaches the caller unchanged (a failing rollback does not replace it).
template <class F>
void InOneTransaction(F&& write) {
  // Begun outside the try: when this fails, no rollback is sent. A failing commit, however, is
  // rolled back like a failing write.
  GXML_Query.BeginTransaction();
  try {
    write();
    GXML_Query.CommitTransaction();
  } catch (...) {
    try {
      GXML_Query.RollbackTransaction();
    } catch (...) {  // the first failure is the one to report
    }
    throw;
  }
}

}  // namespace

CDBString::CDBString() : text_(std::make_shared<toolbase::CString>()) {}

// Zero and negative numbers keep the current Id: with Id 7, Choose(0) stays at 7 and Choose(9)
// moves to 9. The new Id is stored at once, so it remains even when the operation is refused
// afterwards.
bool CDBString::Choose(int32_t ordString) noexcept {
  if (ordString > 0) id_ = ordString;
  return id_ > 0;
}

LongTextPlan CDBString::Plan(std::string_view sMember) const {
  return PlanLongTextRows(text_->Value(), useRowAsLine_, rowDelimiter_, MDBString::ChunkSize(),
                          std::string(kSource) + std::string(sMember));
}

void CDBString::Load(int32_t ordString) {
  if (!Choose(ordString)) return;
  const auto query = MDBUtil::ExecuteQuery(SelectRows(id_), false, {}, 0, {}, {}, 60);
  text_->Clear();
  if (query) {
    for (; !query->EOF_(); query->MoveNext()) {
      const runtime::Variant value = query->Fields()->Item(0)->Value();
      // A NULL row adds no characters but still gets its delimiter in line mode, which is how an
      // empty line comes back.
      if (!value.IsNull()) text_->Append(runtime::CStr(value));
      // The last row gets a delimiter too, so \"a\\r\\nb\" saved in line mode loads as
      // \"a\\r\\nb\\r\\n\".
      if (useRowAsLine_) text_->Append(rowDelimiter_);
    }
    query->CloseRecset();
  }
  if (GMsgHandler.IsLoggingDiagnostic()) GMsgHandler.LogDiagnostic(text_->Value());
}

void CDBString::Save(int32_t ordString) {
  if (!Choose(ordString)) return Create();
  const LongTextPlan plan = Plan("Save");
  InOneTransaction([&] {
    DeleteRows();
    WriteRows(plan);
  });
}

void CDBString::Create() {
  // Planned before the sequence is asked, so a refused text uses up no Id and leaves the current
  // one in place.
  const LongTextPlan plan = Plan("Create");
  id_ = MDBUtil::GetNextInSequence("PM_StringTable_SQ");
  InOneTransaction([&] { WriteRows(plan); });
}

void CDBString::Update() {
  if (!Choose(0)) return;
  const LongTextPlan plan = Plan("Update");
  InOneTransaction([&] {
    DeleteRows();
    WriteRows(plan);
  });
}

void CDBString::Delete() {
  if (Choose(0)) DeleteRows();
}

std::string CDBString::ExecuteXMLQuery(int32_t ordString, const std::shared_ptr<toolbase::CNamedValues>& nmvsArguments) {
  if (!Choose(ordString)) return {};
  std::string request = "<QUERY Type='DB' RerunQuery='yes'  ForwardSetValues='yes'>";
  if (nmvsArguments) {
    for (const auto& value : *nmvsArguments) request += GXML_Query.XMLSetValue(value->Name(), runtime::CStr(value->Value()));
  }
  request += "<SQL Query='" + SelectRows(id_) + "'/></QUERY>";
  return GXML_Query.ExecuteXMLQuery(request);
}

void CDBString::DeleteRows() const {
  MDBUtil::ExecuteRequest("DELETE FROM PM_StringTable WHERE Id = " + std::to_string(id_));
}

void CDBString::WriteRows(const LongTextPlan& plan) const {
  const std::string id = std::to_string(id_);
  if (!plan.bulk) {
    for (const LongTextRow& row : plan.rows) {
      MDBUtil::ExecuteRequest("INSERT INTO PM_StringTable (Id, Ordinal, StringData) VALUES (" + id + "," +
                              std::to_string(row.ordinal) + "," + MDBUtil::DBStr(row.data)->Value() + ")");
    }
    return;
  }
  askwire::CXML_BulkInsert bulk;
  bulk.Initialize();
  bulk.AppendClassStart("PM_StringTable");
  bulk.AppendField("Id", "INT");
  bulk.AppendField("Ordinal", "INT");
  bulk.AppendField("StringData", "STRING");
  bulk.AppendClassEnd();
  for (const LongTextRow& row : plan.rows) {
    // The bar separates the three fields of an object, so bars within the data have to be escaped
    // first.
    bulk.AppendObject("PM_StringTable", id + "|" + std::to_string(row.ordinal) + "|" +
                                            markupworks::GXMLProc.TokenDelimiterToEsc(row.data));
  }
  bulk.Terminate();
  GXML_Query.ExecuteXMLRequest(bulk.Query()->Value());
}

}  // namespace storekit
