// Arbitrary text as a data-server answer to the database utilities: the
// answer check, the error object's snapshot and text (of the server's error
// answer, and of snapshots whose source and description are the text), the
// field value readers on the text and on every value of the rows it loads,
// and the printable block of each row. Nothing may crash or raise anything
// but numbered errors.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "askwire/cxml_query.hpp"
#include "askwire/gxml_query.hpp"
#include "markupworks/test_support.hpp"
#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"
#include "runtime/ui.hpp"
#include "runtime/variant.hpp"
#include "runtime/xml.hpp"
#include "storekit/cerror_object.hpp"
#include "storekit/mdbutil_literals.hpp"

namespace {

using namespace storekit;
using runtime::Variant;

// Runs `step`; a numbered error is an answer, anything else a fault.
void Expect(const std::function<void()>& step) {
  try {
    step();
  } catch (const runtime::ComError& e) {
    if (e.Number() == 0) throw std::logic_error("an error without a number: " + e.Description());
  }
}

void Describe(const CErrorObject& error, const Variant& details) {
  Expect([&] { (void)error.Text(details); });
  Expect([&] { (void)error.IsConnectionError(); });
  Expect([&] { (void)error.ConnectionErrorDescription(); });
  Expect([&] { error.Raise("details"); });
}

void ReadValue(const Variant& value) {
  Expect([&] { (void)MDBUtil::CVString(value); });
  Expect([&] { (void)MDBUtil::CVId(value); });
  Expect([&] { (void)MDBUtil::CVInt(value, -1); });
  Expect([&] { (void)MDBUtil::CVDbl(value); });
  Expect([&] { (void)MDBUtil::CVDateTime(value); });
  Expect([&] { (void)MDBUtil::CVBoolean(value); });
  Expect([&] { (void)MDBUtil::DBArg(value); });
}

void ReadRows(const std::shared_ptr<runtime::xml::Document>& document) {
  auto q = std::make_shared<askwire::CXML_Query>();
  q->SetDocument(document);
  Expect([&] { q->LoadRecordset({}); });
  if (!q->IsOpen()) return;
  for (int32_t guard = 0; guard < 1000 && !q->EOF_(); ++guard, q->MoveNext()) {
    Expect([&] { (void)MDBUtil::GenerateRecordString(q); });
    for (const auto& field : *q->Fields()) ReadValue(field->Value());
  }
}

}  // namespace

NERIMO_FUZZ_TARGET(error_text)(const uint8_t* data, size_t size) {
  markupworks::testing::RegisterTransportErrors();
  // Dates the utility object cannot read are reported in a message box.
  const runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Variant details(text);

  auto document = std::make_shared<runtime::xml::Document>();
  if (document->loadXML(text)) {
    try {
      askwire::GXML_Query.ValidateServerResponse(*document);
    } catch (const runtime::ComError& answer) {
      if (answer.Number() == 0) throw std::logic_error("an answer check without a number");
      Describe(CErrorObject(answer), details);
    }
    ReadRows(document);
  }

  // Snapshots whose texts are the input, as a server error (the record the
  // answer check left) and as a transport code chosen by the input.
  const int32_t transportCode = size == 0 ? 24 : static_cast<int32_t>(data[0] % 40);
  for (const int32_t number : {runtime::ComNumber(28004), markupworks::testing::TransportError(transportCode),
                               int32_t{runtime::errTypeMismatch}}) {
    Describe(CErrorObject(runtime::ComError(number, std::string(text), std::string(text))), details);
  }
  ReadValue(details);
  return 0;
}
