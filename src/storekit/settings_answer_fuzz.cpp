// Arbitrary text as the answers the product information and server settings
// read: loaded as a dataset and handed to each row reader (product
// information, n-high attempts, first day of the week, edition releases,
// update stamps), read as a procedure answer whose arguments are returned
// numbers and texts, and taken as lengthy-report reasons. Nothing may crash,
// hang or raise anything but numbered errors.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "askwire/cxml_procedure.hpp"
#include "askwire/cxml_query.hpp"
#include "askwire/testing_access.hpp"
#include "markupworks/test_support.hpp"
#include "runtime/com_error.hpp"
#include "runtime/keyed_collection.hpp"
#include "runtime/testing/fuzz.hpp"
#include "runtime/ui.hpp"
#include "runtime/variant.hpp"
#include "runtime/xml.hpp"
#include "storekit/mdbutil_literals.hpp"
#include "storekit/mdbutil_settings.hpp"
#include "toolbase/cnamed_values.hpp"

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

// A fresh query over the document for each reader (they close it).
void WithQuery(const std::shared_ptr<runtime::xml::Document>& document,
               const std::function<void(askwire::CXML_Query&)>& reader) {
  auto query = std::make_shared<askwire::CXML_Query>();
  query->SetDocument(document);
  Expect([&] {
    query->LoadRecordset({});
    if (query->IsOpen()) reader(*query);
  });
}

}  // namespace

NERIMO_FUZZ_TARGET(settings_answer)(const uint8_t* data, size_t size) {
  markupworks::testing::RegisterTransportErrors();
  // Dates the utility object cannot read are reported in a message box.
  const runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  const std::string text(reinterpret_cast<const char*>(data), size);

  auto document = std::make_shared<runtime::xml::Document>();
  if (document->loadXML(text)) {
    WithQuery(document, [](askwire::CXML_Query& q) {
      toolbase::CNamedValues cache;
      MDBUtil::ReadProductInfo(q, cache);
      for (const auto& value : cache) (void)value->Value();
    });
    WithQuery(document, [](askwire::CXML_Query& q) { (void)MDBUtil::ReadNHighAttempts(q); });
    WithQuery(document, [](askwire::CXML_Query& q) {
      const int16_t day = MDBUtil::ReadFirstDayOfWeek(q);
      if (day > 7) throw std::logic_error("a first day above 7");
    });
    WithQuery(document, [](askwire::CXML_Query& q) {
      runtime::KeyedCollection<int32_t> releases;
      MDBUtil::ReadEditionReleases(q, releases);
    });
    WithQuery(document, [](askwire::CXML_Query& q) { (void)MDBUtil::ReadUpdateStamp(q); });
  }

  askwire::CXML_Procedure call;
  Expect([&] {
    (void)askwire::testing::CXML_ProcedureAccess::ReadAnswer(call, text);
    for (int16_t index = 0; index < 3; ++index) {
      Expect([&] { (void)MDBUtil::ReturnedInteger(call.ArgValue(index)); });
      Expect([&] { (void)MDBUtil::CVInt(call.ArgValue(index), 0); });
      Expect([&] { (void)MDBUtil::CVString(call.ArgValue(index)); });
    }
  });
  Expect([&] { (void)MDBUtil::ReturnedInteger(Variant(text)); });
  (void)MDBUtil::LengthyReportMessage(text, false);
  (void)MDBUtil::LengthyReportMessage(text, true);
  return 0;
}
