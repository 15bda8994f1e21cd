// One named application state value with its default: a setting of a client
// program's windows that is saved only while it differs from its default. A
// datum whose value is a CAppStateData (an aggregate) nests a whole set.
// Made by GUtility.AppStateDatum; see capp_state_data.hpp for the set.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/variant.hpp"
#include "toolbase/ixml_property_bag.hpp"

namespace toolbase {

class CAppStateData;

class CAppStateDatum : public IXMLPropertyBag {
public:
  bool IsAggregate() const noexcept { return isAggregate_; }
  // An aggregate: its nested set has modified data. Otherwise the value
  // differs from the default: numbers by value across types, texts exactly,
  // a text never equal to a number.
  bool IsModified() const;
  const std::string& Name() const noexcept { return name_; }
  const runtime::Variant& Value() const noexcept { return value_; }
  void Value(const runtime::Variant& value) { value_ = value; }
  const runtime::Variant& DefaultValue() const noexcept { return defaultValue_; }
  runtime::Variant GetValue(bool fDefault = false) const { return fDefault ? defaultValue_ : value_; }
  void Reset() { value_ = defaultValue_; }

  // The nested set of an aggregate; none for a plain datum.
  std::shared_ptr<CAppStateData> NestedData() const;

  // XML form: "N" the name, "T" the type letter ("A" aggregate, else by the
  // default's type: "S" single, "R" double, "D" date, "O" other), "V" the
  // value in the server's number or date form, the nested set, or the text
  // with "]]>" protected. Reading leaves the default alone: such a datum
  // serves only as the source of CAppStateData::CopyData.
  std::string TypeName() const override { return "CAppStateDatum"; }
  void WriteProperties(XMLPropertyBag& PropertyBag) override;
  void ReadProperties(XMLPropertyBag& PropertyBag) override;

  // Library-internal: name, value and default; an aggregate when vValue is a
  // CAppStateData (value and default then share that set).
  void Initialize(std::string_view sName, const runtime::Variant& vValue);
  // Library-internal: a copy; an aggregate's default and value sets are
  // cloned separately.
  std::shared_ptr<CAppStateDatum> CloneDatum() const;

private:
  std::string name_;
  runtime::Variant value_{int32_t{0}};
  runtime::Variant defaultValue_{int32_t{0}};
  bool isAggregate_ = false;
};

// Values compared as application state values compare them (see IsModified).
bool SameStateValue(const runtime::Variant& a, const runtime::Variant& b);

}  // namespace toolbase
