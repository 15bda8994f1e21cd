// An in-memory CoolBar reached by calls by name, as helpers that arrange a
// form's toolbars see one: the bar's Bands, with Count, Clear, Add (index,
// key, caption, image, new row, child, visible) and Item (a 1-based number or
// a key); each band's Key, Visible, NewRow, Width, Position (its place in the
// bar, read only) and Child.
//
//   auto bar = std::make_shared<runtime::ui::InMemoryCoolBar>();
//   bar->Bands()->AddBand("Standard");
//   CallByName(CallByName(bar, "Bands").AsObject(), "Count");   // 1
//
// Add with an index outside 1 to Count + 1, Item of a number or key that is
// not there, and a band key that is there already raise error 35600 ("Index
// out of bounds") or 35602 ("Key is not unique in collection") as the
// platform's control does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace runtime::ui {

class InMemoryCoolBands;

class InMemoryCoolBand : public Object {
public:
  Variant Invoke(std::string_view member, std::vector<Variant>& args) override;

  std::string Key;
  bool Visible = true;
  bool NewRow = false;
  float Width = 0;
  std::shared_ptr<Object> Child;
  Variant Caption;
  Variant Image;
  // Its 1-based place in the bar; 0 when it is in none.
  int32_t Position() const;

private:
  friend class InMemoryCoolBands;
  const InMemoryCoolBands* bands_ = nullptr;
};

class InMemoryCoolBands : public Object {
public:
  Variant Invoke(std::string_view member, std::vector<Variant>& args) override;

  // Adds at the end, or before band number index (1 to Count + 1); a test
  // may hand in a band of its own kind.
  std::shared_ptr<InMemoryCoolBand> AddBand(std::string_view key, bool visible = true, bool newRow = false,
                                            float width = 0);
  void AddBand(std::shared_ptr<InMemoryCoolBand> band, int32_t index = 0);
  const std::vector<std::shared_ptr<InMemoryCoolBand>>& Items() const { return bands_; }
  // The keys in bar order.
  std::vector<std::string> Keys() const;

private:
  friend class InMemoryCoolBand;
  std::shared_ptr<InMemoryCoolBand> Find(const Variant& index) const;

  std::vector<std::shared_ptr<InMemoryCoolBand>> bands_;
};

class InMemoryCoolBar : public Object {
public:
  Variant Invoke(std::string_view member, std::vector<Variant>& args) override;
  const std::shared_ptr<InMemoryCoolBands>& Bands() const { return bands_; }

private:
  std::shared_ptr<InMemoryCoolBands> bands_ = std::make_shared<InMemoryCoolBands>();
};

}  // namespace runtime::ui
