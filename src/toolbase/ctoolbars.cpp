/*
 * Carries an ordered list of band records between a CoolBar, reached by calls by name, and XML.
 * Saving rebuilds the list from the bar with Reset and then writes it out; loading rearranges the
 * records already listed and then rebuilds the bar with Update. The order of the list is what
 * counts, and the positions inside the records are renumbered from it on loading and in Update.
 * Add refuses a key that is already listed, ignoring case, and the lookups and moves by key build
 * on that.
 */
#include "toolbase/ctoolbars.hpp"

#include <algorithm>

#include "noticedesk/gmsghandler.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "toolbase/internal/saved_items.hpp"
#include "toolbase/mutility_errors.hpp"
#include "toolbase/xml_property_bag.hpp"

namespace toolbase {
namespace {

using runtime::CallByName;
using runtime::Variant;

// member is free text for the source line, which lets the two XML overloads be told apart as
// getXML and letXML.
void ShowError(const runtime::ComError& error, std::string_view member) {
  const std::string text = "Description:" + error.Description() + "\r\nNumber:" + std::to_string(error.Number()) +
                           "\r\nSource:CToolBars::" + std::string(member);
  noticedesk::GMsgHandler.ShowMsgBox(text, noticedesk::msghCritical, MUtility::kLibraryTitle);
}

std::shared_ptr<runtime::Object> BandsOf(ICoolBarAccessor& cbAccessor) {
  return CallByName(cbAccessor.CoolBar(), "Bands").AsObject();
}

// Copies the band's values at the moment of the call, so the record does not follow later changes
// on the bar. index is the band's number in Bands, counted from 1, and not its Position.
std::shared_ptr<CToolbar> RecordOf(const std::shared_ptr<runtime::Object>& bands, int32_t index) {
  const auto band = CallByName(bands, "Item", {Variant(index)}).AsObject();
  auto record = std::make_shared<CToolbar>();
  record->Initialize(runtime::CStr(CallByName(band, "Key")), runtime::CBool(CallByName(band, "Visible")),
                     runtime::CBool(CallByName(band, "NewRow")), runtime::CSng(CallByName(band, "Width")),
                     runtime::CLng(CallByName(band, "Position")));
  return record;
}

}  // namespace

void CToolbar::Initialize(std::string_view sKeyA, bool fVisibleA, bool fNewRowA, float dwWidthA,
                          int32_t iPositionA) {
  key_ = sKeyA;
  visible_ = fVisibleA;
  newRow_ = fNewRowA;
  width_ = dwWidthA;
  position_ = iPositionA;
}

void CToolbar::WriteProperties(XMLPropertyBag& PropertyBag) {
  PropertyBag.WriteProperty("Key", Variant(key_));
  PropertyBag.WriteFloatProperty("Width", width_);
  PropertyBag.WriteProperty("Visible", Variant(visible_));
  PropertyBag.WriteProperty("Position", Variant(position_));
  // The derived value is saved, not newRow_: a record at position 1 writes False, one at any other
  // position True.
  PropertyBag.WriteProperty("NewRow", Variant(NewRow()));
}

void CToolbar::ReadProperties(XMLPropertyBag& PropertyBag) {
  key_ = runtime::CStr(PropertyBag.ReadProperty("Key", Variant("")));
  width_ = PropertyBag.ReadFloatProperty("Width", 1000);
  visible_ = runtime::CBool(PropertyBag.ReadProperty("Visible", Variant(true)));
  position_ = runtime::CLng(PropertyBag.ReadProperty("Position", Variant(int32_t{1})));
  newRow_ = runtime::CBool(PropertyBag.ReadProperty("NewRow", Variant(true)));
}

int32_t CToolbars::IndexOf(std::string_view key) const {
  // Both sides are folded to lower case, so "Main" finds "main"; the first match wins.
  const std::string folded = runtime::LCase(key);
  for (size_t i = 0; i < items_.size(); ++i) {
    if (runtime::LCase(items_[i]->Key()) == folded) return static_cast<int32_t>(i);
  }
  return -1;
}

void CToolbars::Add(const std::shared_ptr<CToolbar>& tb, std::string_view sKeyBefore, std::string_view sKeyAfter) {
  const CToolbar& record = runtime::Deref(tb, "Utilities.CToolbars.Add");
  // This comes before the neighbour is looked up, so an unknown neighbour raises only for a key
  // that would really be added.
  if (record.Key().empty() || IndexOf(record.Key()) >= 0) return;
  auto at = items_.end();
  if (!sKeyBefore.empty() || !sKeyAfter.empty()) {
    const int32_t neighbour = IndexOf(sKeyBefore.empty() ? sKeyAfter : sKeyBefore);
    if (neighbour < 0) runtime::RaisePlatformError(runtime::errInvalidProcedureCall, "Utilities.CToolbars.Add");
    // In a list A, B, C, "before B" gives index 1 and "after B" gives index 2.
    at = items_.begin() + neighbour + (sKeyBefore.empty() ? 1 : 0);
  }
  items_.insert(at, tb);
}

void CToolbars::Delete(const Variant& v) {
  // Text counts as a key, even "2"; any other type goes through CLng as a position.
  if (v.Type() == runtime::vbString) {
    const int32_t at = IndexOf(runtime::CStr(v));
    if (at < 0) runtime::RaisePlatformError(runtime::errInvalidProcedureCall, "Utilities.CToolbars.Delete");
    items_.erase(items_.begin() + at);
    return;
  }
  const int32_t position = runtime::CLng(v);
  if (position < 1 || position > Count()) {
    runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, "Utilities.CToolbars.Delete");
  }
  items_.erase(items_.begin() + (position - 1));
}

std::shared_ptr<CToolbar> CToolbars::Item(const Variant& v) const {
  switch (v.Type()) {
    case runtime::vbString: {
      const int32_t at = IndexOf(runtime::CStr(v));
      return at < 0 ? nullptr : items_[static_cast<size_t>(at)];
    }
    case runtime::vbInteger:
    case runtime::vbLong:
    case runtime::vbByte:
    case runtime::vbSingle:
    case runtime::vbDouble:
    case runtime::vbCurrency: {
      const double position = runtime::CDbl(v);
      if (!(position >= 0.5 && position < Count() + 0.5)) return nullptr;
      return items_[static_cast<size_t>(runtime::CLng(v)) - 1];
    }
    // Other types, Empty and objects among them, find nothing and do not raise, so Exists can
    // answer False for them.
    default: return nullptr;
  }
}

void CToolbars::MoveTo(std::string_view sKey, int32_t iPos) {
  // A place outside the list changes nothing, and neither does an unknown key below; Delete raises
  // in such cases.
  if (iPos < 1 || iPos > Count()) return;
  if (items_[static_cast<size_t>(iPos) - 1]->Key() == sKey) return;
  const int32_t from = IndexOf(sKey);
  if (from < 0) return;
  // This copy of the pointer keeps the record alive while it is out of the list.
  const auto moving = items_[static_cast<size_t>(from)];
  items_.erase(items_.begin() + from);
  // iPos is the place after the move: to bring A to 3 in A, B, C, A is erased first and goes in at
  // index 2, giving B, C, A.
  items_.insert(items_.begin() + std::min(iPos - 1, Count()), moving);
}

void CToolbars::Initialize(ICoolBarAccessor& cbAccessor) {
  try {
    const auto bands = BandsOf(cbAccessor);
    const int32_t count = runtime::CLng(CallByName(bands, "Count"));
    // When a band raises, the records added before it stay in the list.
    for (int32_t i = 1; i <= count; ++i) Add(RecordOf(bands, i));
  } catch (const runtime::ComError& error) {
    ShowError(error, "Initialize");
  }
}

void CToolbars::Reset(ICoolBarAccessor& cbAccessor) {
  try {
    // The list is emptied before the bar is read, so an error further on leaves it empty or partly
    // filled.
    Clear();
    const auto bands = BandsOf(cbAccessor);
    const int32_t count = runtime::CLng(CallByName(bands, "Count"));
    // order[p]: the band at position p; the highest band number wins a tie.
    std::vector<int32_t> order(static_cast<size_t>(std::max(count, 0)) + 1, 0);
    // With bands 1, 2, 3 at positions 3, 1, 2, order[1] to order[3] become 2, 3, 1, so band 2 is
    // recorded first. Slot 0 is padding, as positions count from 1.
    for (int32_t band = 1; band <= count; ++band) {
      const auto item = CallByName(bands, "Item", {Variant(band)}).AsObject();
      const int32_t position = runtime::CLng(CallByName(item, "Position"));
      if (position >= 1 && position <= count) order[static_cast<size_t>(position)] = band;
    }
    for (int32_t p = 1; p <= count; ++p) Add(RecordOf(bands, order[static_cast<size_t>(p)]));
  } catch (const runtime::ComError& error) {
    ShowError(error, "Reset");
  }
}

void CToolbars::Update(ICoolBarAccessor& cbAccessor) {
  const auto bands = BandsOf(cbAccessor);
  // From here until the last Add the bar holds only part of the list, and an error on the way
  // leaves it like that.
  CallByName(bands, "Clear");
  // The list's order is the bar's: a record's stored Position may be stale
  // (after MoveTo, or straight from Initialize), and as an index into a bar
  // being rebuilt from empty it could lie past its end. Each record takes its
  // place in the list first, so the index is always the next band's and
  // NewRow reads for the place the band gets.
  for (int32_t i = 0; i < Count(); ++i) items_[static_cast<size_t>(i)]->Position(i + 1);
  for (const auto& record : items_) {
    // Caption and image are not passed.
    CallByName(bands, "Add",
               {Variant(record->Position()), Variant(record->Key()), Variant(), Variant(), Variant(record->NewRow()),
                Variant(cbAccessor.ToolBar(record->Key())), Variant(record->Visible())});
  }
}

std::string CToolbars::XML(ICoolBarAccessor& cbAccessor) {
  try {
    XMLPropertyBag bag;
    // An order set with MoveTo but not yet sent to the bar by Update is lost here. Reset catches
    // its own ComError, so after one the save goes on with whatever the list then holds.
    Reset(cbAccessor);
    bag.SaveState(*this);
    return bag.Contents();
  } catch (const runtime::ComError& error) {
    ShowError(error, "getXML");
    return {};
  }
}

void CToolbars::XML(ICoolBarAccessor& cbAccessor, std::string_view text) {
  if (text.empty()) return;
  try {
    XMLPropertyBag bag;
    bag.Contents(text);
    // An error while the text is parsed or restored skips Update, so the bar keeps its bands.
    bag.RestoreState(*this);
    Update(cbAccessor);
  } catch (const runtime::ComError& error) {
    ShowError(error, "letXML");
  }
}

// The number in each entry's name is the record's place in the list, so the numbering itself saves
// the order.
void CToolbars::WriteProperties(XMLPropertyBag& PropertyBag) {
  PropertyBag.WriteProperty("Item_Count", Variant(Count()));
  for (int32_t i = 1; i <= Count(); ++i) {
    PropertyBag.WriteProperty(std::string(kSavedItemPrefix) + std::to_string(i),
                              Variant(items_[static_cast<size_t>(i) - 1]));
  }
}

// Only the records the document holds are read: a missing one would read as
// an empty key and be dropped, so a large Item_Count costs nothing more.
void CToolbars::ReadProperties(XMLPropertyBag& PropertyBag) {
  const int32_t count = runtime::CLng(PropertyBag.ReadProperty("Item_Count", Variant(int32_t{0})));
  int32_t savingPosition = 1;
  // Puts the saved order on the records now listed; a saved key that is not listed is skipped.
  // With A, B, C listed and C, A saved, C moves to 1, then A to 2, and B, which the text does not
  // name, ends up third.
  for (const int32_t i : SavedItems(PropertyBag.CurrentElement(), "CToolbar", count)) {
    auto record = std::make_shared<CToolbar>();
    PropertyBag.ReadProperty(std::string(kSavedItemPrefix) + std::to_string(i), Variant(record));
    if (record->Key().empty() || IndexOf(record->Key()) < 0) continue;
    // Delete and Add swap the listed record for the saved one; Add would refuse the key while the
    // old entry is still there.
    Delete(Variant(record->Key()));
    Add(record);
    MoveTo(record->Key(), savingPosition);
    // Moves on only after a record was placed, so skipped ones leave no gap in the order.
    ++savingPosition;
  }
  // Saved positions can clash with those of records the text did not name, so all are numbered
  // afresh.
  for (int32_t i = 0; i < Count(); ++i) items_[static_cast<size_t>(i)]->Position(i + 1);
}

}  // namespace toolbase
