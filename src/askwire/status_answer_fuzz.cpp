// Arbitrary text as the answers the server query objects read: cut to its
// dataset, compared and loaded as a report status answer, split by class
// into a query collection, and read as a procedure answer whose last value
// is a new query's id. Nothing may crash, hang or raise anything but
// numbered errors.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "askwire/cxml_procedure.hpp"
#include "askwire/cxml_reportstatusquery.hpp"
#include "askwire/nxml_query.hpp"
#include "askwire/recordset.hpp"
#include "askwire/testing_access.hpp"
#include "markupworks/test_support.hpp"
#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"
#include "runtime/ui.hpp"
#include "runtime/variant.hpp"

namespace {

using namespace askwire;

const std::string kStatusAnswer =
    "<RESPONSE Id=\"2\"><DATASET><SCHEMA><CLASS Name=\"ROW\"><DATAMEMBER Name=\"TASK_ID\" Type=\"INT\"/></CLASS>"
    "</SCHEMA><DATA><OBJECT Class=\"ROW\" Id=\"1\"><![CDATA[101]]></OBJECT></DATA></DATASET></RESPONSE>";

// Runs `step`; a numbered error is an answer, anything else a fault.
void Expect(const std::function<void()>& step) {
  try {
    step();
  } catch (const runtime::ComError& e) {
    if (e.Number() == 0) throw std::logic_error("an error without a number: " + e.Description());
  }
}

void ReadRows(CXML_Query& q) {
  if (!q.IsOpen()) return;
  for (int32_t guard = 0; guard < 10000 && !q.EOF_(); ++guard, q.MoveNext()) {
    for (const auto& field : *q.Fields()) (void)field->Value();
  }
}

void ReadStatus(CXML_ReportStatusQuery& status) {
  if (!status.IsOpen()) return;
  for (int32_t guard = 0; guard < 10000 && !status.EOF_(); ++guard, status.MoveNext()) {
    for (const auto& field : *status.Fields()) (void)field->Value();
  }
}

}  // namespace

NERIMO_FUZZ_TARGET(status_answer)(const uint8_t* data, size_t size) {
  markupworks::testing::RegisterTransportErrors();
  // Dates the utility object cannot read are reported in a message box.
  const runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  const std::string text(reinterpret_cast<const char*>(data), size);

  CXML_ReportStatusQuery status;
  Expect([&] { (void)status.RemoveResponseXML(text); });
  Expect([&] { (void)testing::CXML_ReportStatusQueryAccess::TakeAnswer(status, kStatusAnswer, text); });
  Expect([&] { (void)testing::CXML_ReportStatusQueryAccess::TakeAnswer(status, text, text); });
  Expect([&] { (void)testing::CXML_ReportStatusQueryAccess::TakeAnswer(status, text, ""); });
  Expect([&] { ReadStatus(status); });
  Expect([&] { (void)testing::CXML_ReportStatusQueryAccess::TakeAnswer(status, text, kStatusAnswer); });

  NXML_Query queries;
  Expect([&] { queries.Load(text); });
  Expect([&] { queries.Load(text); });
  for (const auto& query : queries) Expect([&] { ReadRows(*query); });

  CXML_Procedure call;
  Expect([&] { (void)runtime::CLng(testing::CXML_ProcedureAccess::ReadAnswer(call, text)); });
  return 0;
}
