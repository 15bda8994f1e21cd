/*
 * Compares, saves, restores and copies one named state value. Writing picks a type letter from the
 * default's type and reading picks the conversion back from that letter, so the two branch lists
 * have to stay in step. The aggregate flag, set by Initialize or ReadProperties, decides whether
 * the value is handled as plain data or as a nested set that counts its own changes and clones
 * itself.
 */
#include "toolbase/capp_state_datum.hpp"

#include "runtime/com_error.hpp"
#include "toolbase/capp_state_data.hpp"
#include "toolbase/mutility_cdata.hpp"
#include "toolbase/clocale_info.hpp"
#include "toolbase/mutility_locale.hpp"
#include "toolbase/xml_property_bag.hpp"

namespace toolbase {

namespace {

using runtime::Variant;

std::shared_ptr<CAppStateData> SetOf(const Variant& value) {
  if (value.Type() != runtime::vbObject) return nullptr;
  return std::dynamic_pointer_cast<CAppStateData>(value.AsObject());
}

std::string Text(XMLPropertyBag& bag, std::string_view name) {
  return runtime::CStr(bag.ReadProperty(name, Variant(std::string())));
}

}  // namespace

bool SameStateValue(const Variant& a, const Variant& b) {
  // Null is settled first: two Nulls are the same, one Null differs from anything else, and
  // Compare is never handed a Null.
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  const auto kind = [](const Variant& v) { return v.Type() == runtime::vbObject || (v.Type() & runtime::vbArray); };
  if (kind(a) || kind(b)) return a == b;
  return runtime::Compare(a, b) == 0;
}

bool CAppStateDatum::IsModified() const {
  if (isAggregate_) {
    const auto nested = NestedData();
    return nested && nested->CountModified() > 0;
  }
  return !SameStateValue(value_, defaultValue_);
}

std::shared_ptr<CAppStateData> CAppStateDatum::NestedData() const { return isAggregate_ ? SetOf(value_) : nullptr; }

void CAppStateDatum::WriteProperties(XMLPropertyBag& PropertyBag) {
  PropertyBag.WriteProperty("N", name_);
  if (isAggregate_) {
    PropertyBag.WriteProperty("T", "A");
    PropertyBag.WriteProperty("V", value_);
    return;
  }
  // The default's type picks the letter, not the value's: an integer assigned over a Double
  // default is still saved as "R", by way of CDbl.
  switch (defaultValue_.Type()) {
    case runtime::vbSingle:
      PropertyBag.WriteProperty("T", "S");
      PropertyBag.WriteProperty("V", MUtility::LocaleInfo()->FloatToString(runtime::CDbl(value_)));
      return;
    case runtime::vbDouble:
      PropertyBag.WriteProperty("T", "R");
      PropertyBag.WriteProperty("V", MUtility::LocaleInfo()->FloatToString(runtime::CDbl(value_)));
      return;
    case runtime::vbDate:
      PropertyBag.WriteProperty("T", "D");
      PropertyBag.WriteProperty("V", MUtility::LocaleInfo()->DateToString(runtime::CDate(value_)));
      return;
    default:
      PropertyBag.WriteProperty("T", "O");
      PropertyBag.WriteProperty("V", MUtility::ProtectCDATA(runtime::CStr(value_)));
      return;
  }
}

void CAppStateDatum::ReadProperties(XMLPropertyBag& PropertyBag) {
  name_ = Text(PropertyBag, "N");
  const std::string letter = Text(PropertyBag, "T");
  isAggregate_ = letter == "A";
  if (isAggregate_) {
    auto nested = std::make_shared<CAppStateData>();
    PropertyBag.ReadProperty("V", nested);
    value_ = nested;
    return;
  }
  const std::string text = Text(PropertyBag, "V");
  if (letter == "S") {
    // CSng brings the parsed number back to Single, the type that the letter "S" stood for when it
    // was written.
    value_ = runtime::CSng(Variant(MUtility::LocaleInfo()->StringToFloat(text)));
  } else if (letter == "R") {
    value_ = MUtility::LocaleInfo()->StringToFloat(text);
  } else if (letter == "D") {
    value_ = MUtility::LocaleInfo()->StringToDate(text);
  } else {
    // Any letter other than A, S, R and D ends here, so a number that was written as "O" comes
    // back as text.
    value_ = MUtility::RestoreCDATA(text);
  }
}

void CAppStateDatum::Initialize(std::string_view sName, const Variant& vValue) {
  name_ = sName;
  value_ = vValue;
  defaultValue_ = vValue;
  isAggregate_ = SetOf(vValue) != nullptr;
}

std::shared_ptr<CAppStateDatum> CAppStateDatum::CloneDatum() const {
  auto copy = std::make_shared<CAppStateDatum>();
  copy->name_ = name_;
  copy->isAggregate_ = isAggregate_;
  // Returns the variant itself when it holds no set. That happens for the default of an aggregate
  // filled by ReadProperties on a new datum, which is still the integer 0.
  const auto cloneSet = [](const Variant& v) {
    const auto set = SetOf(v);
    return set ? Variant(set->Clone()) : v;
  };
  copy->defaultValue_ = isAggregate_ ? cloneSet(defaultValue_) : defaultValue_;
  copy->value_ = isAggregate_ ? cloneSet(value_) : value_;
  return copy;
}

}  // namespace toolbase
