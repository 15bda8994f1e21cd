// Arbitrary text as a data-server answer to the query library: the answer
// check, the recordset loader (every value of every row read), the error
// probe, the dataset loader and the procedure's answer reading. Nothing may
// crash, hang or raise anything but numbered errors.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "askwire/cxml_procedure.hpp"
#include "askwire/cxml_query.hpp"
#include "askwire/mxml_util_answers.hpp"
#include "askwire/testing_access.hpp"
#include "markupworks/test_support.hpp"
#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"
#include "runtime/ui.hpp"
#include "runtime/xml.hpp"

namespace {

using namespace askwire;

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

void LoadRecordset(const std::string_view text, std::string_view className) {
  auto document = std::make_shared<runtime::xml::Document>();
  if (!document->loadXML(text)) return;
  CXML_Query q;
  q.SetDocument(document);
  Expect([&] { q.LoadRecordset(className); });
  Expect([&] { ReadRows(q); });
}

}  // namespace

NERIMO_FUZZ_TARGET(answer)(const uint8_t* data, size_t size) {
  markupworks::testing::RegisterTransportErrors();
  // Dates the utility object cannot read are reported in a message box.
  const runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Expect([&] {
    runtime::xml::Document document;
    if (document.loadXML(text)) MXML_Util::ValidateServerResponse(document);
  });
  LoadRecordset(text, {});
  LoadRecordset(text, "ROW");
  Expect([&] { (void)MXML_Util::ErrorReturned(text); });
  Expect([&] { (void)MXML_Util::LoadXMLObject(text); });
  CXML_Procedure call;
  Expect([&] { (void)testing::CXML_ProcedureAccess::ReadAnswer(call, text); });
  for (int16_t index = -1; index < 4; ++index) Expect([&] { (void)call.ArgValue(index); });
  return 0;
}
