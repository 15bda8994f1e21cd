// The user's arrangement of a form's toolbars on its CoolBar (which are
// shown, their order and row breaks), kept as a list of band records and
// saved as XML through the property bag.
//
//   toolbase::CToolbars layout;
//   layout.Initialize(form);                  // one record per band
//   layout.XML(form, savedText);              // the saved order back on the bar
//   ...
//   Save(layout.XML(form));                   // the bar's layout as XML
//
// The CoolBar is reached only by calls by name (Bands with Count, Clear, Add
// and Item; each band's Key, Visible, NewRow, Width and Position). Initialize,
// Reset and both XML members show any error in a critical message box
// ("Description:...", "Number:...", "Source:CToolBars::<member>") and return;
// the other members let errors reach the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "toolbase/ixml_property_bag.hpp"

namespace toolbase {

// Implemented by the form that owns the CoolBar.
class ICoolBarAccessor : public virtual runtime::Object {
public:
  virtual std::shared_ptr<runtime::Object> CoolBar() = 0;
  // The control to place in the band with that key.
  virtual std::shared_ptr<runtime::Object> ToolBar(std::string_view sKey) = 0;
};

// One band's layout.
class CToolbar : public IXMLPropertyBag {
public:
  std::string TypeName() const override { return "CToolbar"; }
  void WriteProperties(XMLPropertyBag& PropertyBag) override;
  void ReadProperties(XMLPropertyBag& PropertyBag) override;

  void Initialize(std::string_view sKeyA, bool fVisibleA, bool fNewRowA, float dwWidthA, int32_t iPositionA);
  const std::string& Key() const noexcept { return key_; }
  void Key(std::string_view value) { key_ = value; }
  bool Visible() const noexcept { return visible_; }
  void Visible(bool value) noexcept { visible_ = value; }
  // A band starts a row unless it is the first: what was stored is not read.
  bool NewRow() const noexcept { return position_ != 1; }
  void NewRow(bool value) noexcept { newRow_ = value; }
  float Width() const noexcept { return width_; }
  void Width(float value) noexcept { width_ = value; }
  int32_t Position() const noexcept { return position_; }
  void Position(int32_t value) noexcept { position_ = value; }

private:
  std::string key_;
  bool visible_ = false;
  bool newRow_ = false;
  float width_ = 0;
  int32_t position_ = 0;
};

class CToolbars : public IXMLPropertyBag {
public:
  std::string TypeName() const override { return "CToolbars"; }
  void WriteProperties(XMLPropertyBag& PropertyBag) override;
  void ReadProperties(XMLPropertyBag& PropertyBag) override;

  // Before sKeyBefore, else after sKeyAfter, else at the end; nothing for an
  // empty key or one that is there in any case. A named neighbour that is not
  // there raises 5.
  void Add(const std::shared_ptr<CToolbar>& tb, std::string_view sKeyBefore = {}, std::string_view sKeyAfter = {});
  // v is a key (text) or a 1-based position (number); a missing entry raises
  // 5 or 9.
  void Delete(const runtime::Variant& v);
  void Clear() noexcept { items_.clear(); }
  int32_t Count() const noexcept { return static_cast<int32_t>(items_.size()); }
  bool Exists(const runtime::Variant& v) const { return Item(v) != nullptr; }
  std::shared_ptr<CToolbar> Item(const runtime::Variant& v) const;
  void MoveTo(std::string_view sKey, int32_t iPos);

  // A record per band, in band order; bands already listed are skipped.
  void Initialize(ICoolBarAccessor& cbAccessor);
  // The list rebuilt in the order of the bands' positions.
  void Reset(ICoolBarAccessor& cbAccessor);
  // The bar's bands rebuilt from the list, in list order; each record's
  // Position becomes its place in the list.
  void Update(ICoolBarAccessor& cbAccessor);
  std::string XML(ICoolBarAccessor& cbAccessor);
  // Applies a saved layout to the list (filled from the bar before) and the
  // bar; an empty text does nothing.
  void XML(ICoolBarAccessor& cbAccessor, std::string_view text);

  std::vector<std::shared_ptr<CToolbar>>::const_iterator begin() const { return items_.begin(); }
  std::vector<std::shared_ptr<CToolbar>>::const_iterator end() const { return items_.end(); }

private:
  // The index of the entry with that key (any case), or -1.
  int32_t IndexOf(std::string_view key) const;

  std::vector<std::shared_ptr<CToolbar>> items_;
};

}  // namespace toolbase
