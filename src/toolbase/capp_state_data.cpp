/*
 * Holds state data in a collection keyed by name and moves their values between the set, XML text
 * and a form's rectangle. Saving goes through a property bag into WriteProperties, which numbers
 * just the modified data. Loading runs the other way into a temporary set, from which CopyData
 * takes the values whose names and kinds match, coerced to the types already held. CoerceData
 * serves both copying and comparing, and reports a failed conversion as Empty. Form positions are
 * stored as offsets from a corner of the owner, added when a form is placed and subtracted when it
 * is read.
 */
#include "toolbase/capp_state_data.hpp"

#include <algorithm>
#include <optional>

#include "runtime/com_error.hpp"
#include "runtime/object.hpp"
#include "toolbase/internal/keyed_item.hpp"
#include "toolbase/internal/saved_items.hpp"
#include "toolbase/mutility_errors.hpp"
#include "toolbase/mutility_forms.hpp"
#include "toolbase/xml_property_bag.hpp"

namespace toolbase {

namespace {

using runtime::Variant;
using runtime::ui::Form;

constexpr std::string_view kModule = "CAppStateData";

// The named datum must exist, since Item gives null for an absent one; SetFormSize checks with
// Exists first. A value that is no number raises from CSng.
float Single(const CAppStateData& data, std::string_view name) { return runtime::CSng(data.Item(name)->Value()); }

}  // namespace

// The owner form is shared with the copy while each datum is cloned. State change handlers are not
// carried over, so the copy starts without listeners.
std::shared_ptr<CAppStateData> CAppStateData::Clone() const {
  auto copy = std::make_shared<CAppStateData>();
  copy->owner_ = owner_;
  copy->name_ = name_;
  copy->ownerCorner_ = ownerCorner_;
  for (const auto& datum : data_) copy->Add(datum->CloneDatum());
  return copy;
}

void CAppStateData::Add(const std::shared_ptr<CAppStateDatum>& appDatum) {
  // Checked before the name is read for the key, as a null datum has none.
  if (!appDatum) {
    MUtility::RaiseGlobalError(gblUsageError, MUtility::kLibraryTitle, kModule, "Add", {"datum is nothing"});
  }
  data_.Add(appDatum, appDatum->Name());
}

// The datum holds the caller's set itself, not a copy, so later changes made through the returned
// pointer are seen by this set as well.
std::shared_ptr<CAppStateData> CAppStateData::AddData(const std::shared_ptr<CAppStateData>& appData) {
  if (!appData) {
    MUtility::RaiseGlobalError(gblUsageError, MUtility::kLibraryTitle, kModule, "AddData", {"data is nothing"});
  }
  auto datum = std::make_shared<CAppStateDatum>();
  datum->Initialize(appData->Name(), appData);
  Add(datum);
  return appData;
}

void CAppStateData::Delete(const Variant& v) {
  // Only a string is taken as a name. Any other type is converted to a Long position, so the text
  // "2" looks for a datum named 2 and the number 2 for the second datum.
  if (v.Type() == runtime::vbString) {
    data_.Delete(runtime::CStr(v));
    return;
  }
  data_.Delete(runtime::CLng(v));
}

// The set's name and its handlers stay in either case.
void CAppStateData::Clear() {
  if (data_.Count() == 0) return;
  data_.Clear();
  owner_.reset();
  ownerCorner_ = appFormTopLeft;
}

int32_t CAppStateData::Count(bool fDeepCount) const {
  if (!fDeepCount) return data_.Count();
  int32_t count = 0;
  for (const auto& datum : data_) {
    const auto nested = datum->NestedData();
    // An aggregate without a nested set counts as 1, like a plain datum. The nested Count runs
    // without the flag, which ends the count at one level.
    count += nested ? nested->Count() : 1;
  }
  return count;
}

// An aggregate counts once however many of its nested data changed. WriteProperties relies on this
// number matching the data it then writes.
int32_t CAppStateData::CountModified() const {
  return static_cast<int32_t>(std::count_if(data_.begin(), data_.end(), [](const auto& d) { return d->IsModified(); }));
}

std::shared_ptr<CAppStateDatum> CAppStateData::Item(const Variant& v) const { return ItemOf(data_, v); }

// Positions are kept relative to a corner of the owner's normal rectangle.
namespace {

// Gives the corner's coordinates, or nothing without an owner or with a corner outside 0 to 3;
// callers then treat positions as absolute. An owner at 1000, 2000 sized 3000 by 4000 has its
// bottom right corner at 4000, 6000.
std::optional<std::pair<float, float>> CornerOf(const std::shared_ptr<Form>& owner, int32_t corner) {
  if (!owner || corner < appFormTopLeft || corner > appFormBottomRight) return std::nullopt;
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
  MUtility::GetFormNormalSizeAndPos(owner.get(), left, top, width, height);
  const bool right = corner == appFormTopRight || corner == appFormBottomRight;
  const bool bottom = corner == appFormBottomLeft || corner == appFormBottomRight;
  return std::pair{right ? left + width : left, bottom ? top + height : top};
}

}  // namespace

// Position and size each apply only as a complete pair: Left without Top is ignored, but a
// complete size still applies.
void CAppStateData::SetFormSize(Form& frmObj) const {
  const bool position = Exists("Top") && Exists("Left");
  const bool size = Exists("Width") && Exists("Height");
  try {
    if (position) {
      float left = Single(*this, "Left");
      float top = Single(*this, "Top");
      if (const auto corner = CornerOf(owner_, ownerCorner_)) {
        left += corner->first;
        top += corner->second;
      }
      if (size) {
        // The arguments are converted before the call, so a Width that is no number leaves the
        // position unapplied too.
        MUtility::SetFormNormalSizeAndPos(&frmObj, left, top, Single(*this, "Width"), Single(*this, "Height"));
      } else {
        MUtility::SetFormNormalPos(&frmObj, left, top);
      }
    } else if (size) {
      MUtility::SetFormNormalSize(&frmObj, Single(*this, "Width"), Single(*this, "Height"));
    }
  } catch (const runtime::ComError&) {
    // Placing a form is a convenience: a stored value that does not convert,
    // or a form that refuses, leaves the form where it is.
  }
}

void CAppStateData::GetFormSize(const Form& frmObj) {
  const bool position = Exists("Top") && Exists("Left");
  const bool size = Exists("Width") && Exists("Height");
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
  try {
    if (position && size) {
      MUtility::GetFormNormalSizeAndPos(&frmObj, left, top, width, height);
    } else if (position) {
      MUtility::GetFormNormalPos(&frmObj, left, top);
    } else if (size) {
      MUtility::GetFormNormalSize(&frmObj, width, height);
    }
    // The form and the owner's corner are both read before the first value is stored, so an error
    // while reading leaves the data untouched.
    if (position) {
      if (const auto corner = CornerOf(owner_, ownerCorner_)) {
        left -= corner->first;
        top -= corner->second;
      }
      Item("Left")->Value(left);
      Item("Top")->Value(top);
    }
    if (size) {
      Item("Width")->Value(width);
      Item("Height")->Value(height);
    }
  } catch (const runtime::ComError&) {
    // As SetFormSize: the stored values stay as they were.
  }
}

void CAppStateData::Reset() {
  for (const auto& datum : data_) datum->Reset();
}

void CAppStateData::CopyData(const CAppStateData& appDataToCopy) {
  // Walks this set's data, so names found only in the other set are ignored.
  for (const auto& datum : data_) {
    const auto other = appDataToCopy.Item(datum->Name());
    if (!other) continue;
    const auto mine = datum->NestedData();
    const auto theirs = other->NestedData();
    // Two aggregates are merged datum by datum, which keeps this set's nested object in place. An
    // aggregate facing a plain datum is skipped.
    if (datum->IsAggregate() && other->IsAggregate()) {
      if (mine && theirs) mine->CopyData(*theirs);
      continue;
    }
    if (datum->IsAggregate() || other->IsAggregate()) continue;
    // The target type is that of the current value. Empty means no conversion: "many" offered to a
    // Long leaves the old number.
    Variant value = CoerceData(datum->Value().Type(), other->Value());
    if (!value.IsEmpty()) datum->Value(value);
  }
}

bool CAppStateData::CompareData(const CAppStateData& appDataToCompare) const {
  for (const auto& datum : data_) {
    const auto other = appDataToCompare.Item(datum->Name());
    if (!other || datum->IsAggregate() != other->IsAggregate()) return false;
    if (datum->IsAggregate()) {
      const auto mine = datum->NestedData();
      const auto theirs = other->NestedData();
      if (!mine || !theirs || !mine->CompareData(*theirs)) return false;
      continue;
    }
    // The other side is coerced to this side's type first, so a Double 1.0 equals a Long 1. A
    // failed conversion counts as a difference.
    const Variant value = CoerceData(datum->Value().Type(), other->Value());
    if (value.IsEmpty() || !SameStateValue(value, datum->Value())) return false;
  }
  return true;
}

Variant CAppStateData::CoerceData(int32_t iType, const Variant& vData) {
  try {
    switch (iType) {
      case runtime::vbInteger: return runtime::CInt(vData);
      // Halves round to the even number, so 2.5 becomes 2.
      case runtime::vbLong: return runtime::CLng(vData);
      case runtime::vbSingle: return runtime::CSng(vData);
      case runtime::vbDouble: return runtime::CDbl(vData);
      case runtime::vbDate: return runtime::CDate(vData);
      case runtime::vbString: return runtime::CStr(vData);
      case runtime::vbBoolean: return runtime::CBool(vData);
      default: return {};
    }
  } catch (const runtime::ComError&) {
    return {};
  }
}

std::string CAppStateData::XML() {
  XMLPropertyBag bag;
  bag.SaveState(*this);
  return bag.Contents();
}

void CAppStateData::XML(std::string_view sXML) {
  if (sXML.empty()) return;
  // The text is read into a temporary set, so an error while parsing or restoring leaves before
  // CopyData and this set keeps its values.
  CAppStateData fresh;
  XMLPropertyBag bag;
  bag.Contents(sXML);
  bag.RestoreState(fresh);
  CopyData(fresh);
}

void CAppStateData::Notify() {
  // A copy: a handler may add or remove handlers.
  const auto handlers = stateChangeHandlers_;
  for (const auto& [id, handler] : handlers) handler();
}

CAppStateData::HandlerId CAppStateData::OnStateChange(StateChangeHandler handler) {
  // The counter rises before use, so the first id is 1, and removing a handler does not free its
  // id for another.
  stateChangeHandlers_.emplace_back(++lastHandlerId_, std::move(handler));
  return lastHandlerId_;
}

// An unknown id changes nothing. A handler removed during Notify may still run in that round,
// which works on a copy.
void CAppStateData::RemoveHandler(HandlerId id) {
  std::erase_if(stateChangeHandlers_, [id](const auto& entry) { return entry.first == id; });
}

void CAppStateData::WriteProperties(XMLPropertyBag& PropertyBag) {
  const int32_t modified = CountModified();
  if (modified == 0) return;
  PropertyBag.WriteProperty("D_Ct", modified);
  int32_t k = 0;
  for (const auto& datum : data_) {
    // The number advances for modified data only: with a unchanged and b and c changed, b is
    // written as D_1 and c as D_2, matching a D_Ct of 2.
    if (datum->IsModified()) PropertyBag.WriteProperty("D_" + std::to_string(++k), datum);
  }
}

// Only the values the document holds are read, however large its count.
void CAppStateData::ReadProperties(XMLPropertyBag& PropertyBag) {
  Clear();
  // A missing count reads as 0, which gives an empty set.
  const int32_t count = runtime::CLng(PropertyBag.ReadProperty("D_Ct", int32_t{0}));
  for (const int32_t k : SavedItems(PropertyBag.CurrentElement(), "CAppStateDatum", count, "D_")) {
    auto datum = std::make_shared<CAppStateDatum>();
    PropertyBag.ReadProperty("D_" + std::to_string(k), datum);
    // Two saved data of the same name raise the duplicate key error here.
    Add(datum);
  }
}

}  // namespace toolbase
