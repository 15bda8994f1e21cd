/*
 * Answers calls by name on a toolbar's band collection: the bar hands out its collection, the
 * collection counts, clears, finds and adds bands, and a band reads or assigns its own properties.
 * Names that match no branch go on to Object::Invoke. Both ways of adding end in the AddBand
 * overload that takes a band, which checks index and key and links the band to its collection.
 * That link is what Position searches through, and Clear resets it.
 */
#include "runtime/cool_bar.hpp"

#include <algorithm>

#include "runtime/com_error.hpp"
#include "runtime/text.hpp"

namespace runtime::ui {
namespace {

constexpr int32_t kIndexOutOfBounds = 35600;
constexpr int32_t kKeyNotUnique = 35602;

[[noreturn]] void WrongArguments(std::string_view member) {
  RaisePlatformError(errInvalidProcedureCall, std::string(member));
}

}  // namespace

int32_t InMemoryCoolBand::Position() const {
  if (!bands_) return 0;
  const auto& items = bands_->bands_;
  for (size_t i = 0; i < items.size(); ++i) {
    // The search compares identity, not keys, since several bands may have an empty key. The place
    // is worked out on each call, so inserting a band ahead of this one needs no renumbering.
    if (items[i].get() == this) return static_cast<int32_t>(i) + 1;
  }
  return 0;
}

Variant InMemoryCoolBand::Invoke(std::string_view member, std::vector<Variant>& args) {
  if (args.size() > 1) WrongArguments(member);
  // No argument reads the property; one argument assigns it and returns an empty Variant.
  const bool let = args.size() == 1;
  if (SameName(member, "Key")) {
    if (!let) return Variant(Key);
    Key = CStr(args[0]);
    return {};
  }
  if (SameName(member, "Visible")) {
    if (!let) return Variant(Visible);
    Visible = CBool(args[0]);
    return {};
  }
  if (SameName(member, "NewRow")) {
    if (!let) return Variant(NewRow);
    NewRow = CBool(args[0]);
    return {};
  }
  if (SameName(member, "Width")) {
    if (!let) return Variant(Width);
    Width = CSng(args[0]);
    return {};
  }
  // An assignment fails this condition and falls through to the base class, which keeps the
  // position read only.
  if (SameName(member, "Position") && !let) return Variant(Position());
  if (SameName(member, "Child")) {
    if (!let) return Variant(Child);
    Child = args[0].AsObject();
    return {};
  }
  return Object::Invoke(member, args);
}

std::shared_ptr<InMemoryCoolBand> InMemoryCoolBands::AddBand(std::string_view key, bool visible, bool newRow,
                                                             float width) {
  auto band = std::make_shared<InMemoryCoolBand>();
  band->Key = key;
  band->Visible = visible;
  band->NewRow = newRow;
  band->Width = width;
  // The pointer is copied into the call, so the band can still be returned. With no index given it
  // goes to the end.
  AddBand(band);
  return band;
}

void InMemoryCoolBands::AddBand(std::shared_ptr<InMemoryCoolBand> band, int32_t index) {
  const int32_t count = static_cast<int32_t>(bands_.size());
  // Zero stands for the end: with two bands it becomes 3, and 1 to 3 are the places accepted. Both
  // checks come before any change, so a refused band leaves the collection as it was.
  if (index == 0) index = count + 1;
  if (index < 1 || index > count + 1) RaisePlatformError(kIndexOutOfBounds, "CoolBar.Bands.Add", "Index out of bounds");
  // Bands without a key are exempt, so any number of them can be added. Other keys must differ by
  // more than case.
  if (!band->Key.empty()) {
    for (const auto& other : bands_) {
      if (EqualsIgnoreCase(other->Key, band->Key)) {
        RaisePlatformError(kKeyNotUnique, "CoolBar.Bands.Add", "Key is not unique in collection");
      }
    }
  }
  // The link has to be set before the insert, which moves the pointer out of band.
  band->bands_ = this;
  bands_.insert(bands_.begin() + (index - 1), std::move(band));
}

std::vector<std::string> InMemoryCoolBands::Keys() const {
  std::vector<std::string> keys;
  for (const auto& band : bands_) keys.push_back(band->Key);
  return keys;
}

std::shared_ptr<InMemoryCoolBand> InMemoryCoolBands::Find(const Variant& index) const {
  // A string is treated as a key even if it holds digits, so "2" looks for a band with that key
  // and not for the second band.
  if (index.Type() == vbString) {
    const std::string key = CStr(index);
    for (const auto& band : bands_) {
      if (EqualsIgnoreCase(band->Key, key)) return band;
    }
  } else {
    const int32_t i = CLng(index);
    if (i >= 1 && i <= static_cast<int32_t>(bands_.size())) return bands_[static_cast<size_t>(i) - 1];
  }
  RaisePlatformError(kIndexOutOfBounds, "CoolBar.Bands.Item", "Index out of bounds");
}

Variant InMemoryCoolBands::Invoke(std::string_view member, std::vector<Variant>& args) {
  if (SameName(member, "Count")) {
    if (!args.empty()) WrongArguments(member);
    return Variant(static_cast<int32_t>(bands_.size()));
  }
  if (SameName(member, "Clear")) {
    if (!args.empty()) WrongArguments(member);
    // Callers may still hold these bands. Dropping the link first makes their Position 0 once the
    // collection is empty.
    for (const auto& band : bands_) band->bands_ = nullptr;
    bands_.clear();
    return {};
  }
  if (SameName(member, "Item")) {
    if (args.size() != 1) WrongArguments(member);
    return Variant(Find(args[0]));
  }
  if (SameName(member, "Add")) {
    if (args.size() > 7) WrongArguments(member);
    // Padding to seven lets omitted trailing arguments be tested like empty ones. The vector is
    // the caller's, so it is resized there too.
    args.resize(7);
    auto band = std::make_shared<InMemoryCoolBand>();
    if (!args[1].IsEmpty()) band->Key = CStr(args[1]);
    band->Caption = args[2];
    band->Image = args[3];
    if (!args[4].IsEmpty()) band->NewRow = CBool(args[4]);
    if (!args[5].IsEmpty()) band->Child = args[5].AsObject();
    if (!args[6].IsEmpty()) band->Visible = CBool(args[6]);
    int32_t index = 0;
    if (!args[0].IsEmpty()) {
      index = CLng(args[0]);
      // An explicit 0 must be refused here, because AddBand would take it as a request to append.
      if (index < 1) RaisePlatformError(kIndexOutOfBounds, "CoolBar.Bands.Add", "Index out of bounds");
    }
    AddBand(band, index);
    return Variant(band);
  }
  return Object::Invoke(member, args);
}

Variant InMemoryCoolBar::Invoke(std::string_view member, std::vector<Variant>& args) {
  if (SameName(member, "Bands") && args.empty()) return Variant(bands_);
  return Object::Invoke(member, args);
}

}  // namespace runtime::ui
