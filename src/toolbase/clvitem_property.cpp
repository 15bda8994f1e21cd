/*
 * Passes a column's stored ordinal to row objects to get their answers, and saves and restores
 * part of the column. Value, ValueList and Compare reach the row through one helper, which raises
 * for a null row before anything is called on it. WriteProperties and ReadProperties must agree on
 * names and defaults, because a default width or visibility is left out on writing.
 */
#include "toolbase/clvitem_property.hpp"

#include "toolbase/xml_property_bag.hpp"

namespace toolbase {
namespace {

constexpr float kWidthCorrection = 285;  // twips
constexpr float kSavedWidthDefault = 2000;  // twips

// The source is a whole literal: rows are compared millions of times and
// nothing may be built for a row that is there.
ILVItemObject& Row(const std::shared_ptr<ILVItemObject>& lviObj, std::string_view source) {
  return runtime::Deref(lviObj, source);
}

}  // namespace

void CLVItemProperty::Initialize(int32_t ord, std::string_view sName, float dxWidth, int32_t iAlignment,
                                 bool fIsVisible, bool fIsList, bool fHidden) {
  id_ = ord;
  name_ = sName;
  width_ = dxWidth;
  alignment_ = iAlignment;
  visible_ = fIsVisible;
  isList_ = fIsList;
  hidden_ = fHidden;
}

std::shared_ptr<CLVItemProperty> CLVItemProperty::Clone() const { return std::make_shared<CLVItemProperty>(*this); }

float CLVItemProperty::CorrectedWidth() const noexcept {
  // The test is strict: 286 gives 1, but 285 would leave 0 and so comes back whole as 285.
  return width_ - kWidthCorrection > 0 ? width_ - kWidthCorrection : width_;
}

std::string CLVItemProperty::Value(const std::shared_ptr<ILVItemObject>& lviObj) const {
  return Row(lviObj, "CLVItemProperty.Value").Value(id_);
}

std::string CLVItemProperty::ValueList(const std::shared_ptr<ILVItemObject>& lviObj,
                                       std::string_view sLstSeparator) const {
  return Row(lviObj, "CLVItemProperty.ValueList").ValueList(id_, sLstSeparator);
}

int32_t CLVItemProperty::Compare(const std::shared_ptr<ILVItemObject>& lviObj1,
                                 const std::shared_ptr<ILVItemObject>& lviObj2) const {
  // Only the first row is checked here; the second goes to it unchanged, even when null.
  return Row(lviObj1, "CLVItemProperty.Compare").Compare(id_, lviObj2);
}

void CLVItemProperty::WriteProperties(XMLPropertyBag& PropertyBag) {
  PropertyBag.WriteProperty("Name", runtime::Variant(name_));
  // ReadProperties falls back on the same constant, so changing it would also change the width of
  // columns already saved without one.
  if (width_ != kSavedWidthDefault) PropertyBag.WriteFloatProperty("Width", width_);
  if (!visible_) PropertyBag.WriteProperty("Visible", runtime::Variant(false));
}

void CLVItemProperty::ReadProperties(XMLPropertyBag& PropertyBag) {
  name_ = runtime::CStr(PropertyBag.ReadProperty("Name", runtime::Variant(std::string())));
  width_ = PropertyBag.ReadFloatProperty("Width", kSavedWidthDefault);
  visible_ = runtime::CBool(PropertyBag.ReadProperty("Visible", runtime::Variant(true)));
}

}  // namespace toolbase
