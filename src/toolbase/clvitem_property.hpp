// One column of a report-style list view: its ordinal (the Id a row object
// is asked for its value with), its name (key, sort and layout name, and
// heading), width in twips, alignment and visibility, and whether it holds a
// list of values. Rows are reached only through ILVItemObject and the Id.
//
//   auto column = GUtility.CreateLVItemProperty(512, "Host");
//   std::string text = column->Value(row);          // row->Value(512)
//
// A column made with the plain constructor has every field zero, empty or
// False; Initialize (the library's own initializer) sets all of them.
//
// Saved through the property bag as "Name" always, "Width" only when it is
// not 2000 and "Visible" only when it is False; reading fills those three
// (defaults "", 2000 and True) and nothing else.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "toolbase/ilvitem_object.hpp"
#include "toolbase/ixml_property_bag.hpp"

namespace toolbase {

// Column alignments, the header control's left, right and centre formats.
enum ELVItemPropertyAlignment : int32_t {
  lvpColumnLeft = 0,
  lvpColumnRight = 1,
  lvpColumnCenter = 2,
};

// Column ordinals are multiples of this; the bits below carry an argument.
inline constexpr int32_t lvipBase = 256;

class CLVItemProperty : public IXMLPropertyBag {
public:
  void Initialize(int32_t ord, std::string_view sName, float dxWidth, int32_t iAlignment, bool fIsVisible,
                  bool fIsList, bool fHidden);

  // A new column with all seven fields copied.
  std::shared_ptr<CLVItemProperty> Clone() const;

  int32_t Id() const noexcept { return id_; }
  void Id(int32_t value) noexcept { id_ = value; }
  const std::string& Name() const noexcept { return name_; }
  int32_t Alignment() const noexcept { return alignment_; }
  float Width() const noexcept { return width_; }
  void Width(float value) noexcept { width_ = value; }
  // Width less 285 twips when that stays above 0, else Width.
  float CorrectedWidth() const noexcept;
  bool IsList() const noexcept { return isList_; }
  bool Hidden() const noexcept { return hidden_; }
  void Hidden(bool value) noexcept { hidden_ = value; }
  bool Visible() const noexcept { return visible_; }
  void Visible(bool value) noexcept { visible_ = value; }
  // Visible and not Hidden.
  bool IsVisible() const noexcept { return visible_ && !hidden_; }

  // The row's answers for this column; a row that is Nothing raises 91, and
  // whatever the row raises passes on.
  std::string Value(const std::shared_ptr<ILVItemObject>& lviObj) const;
  std::string ValueList(const std::shared_ptr<ILVItemObject>& lviObj, std::string_view sLstSeparator) const;
  int32_t Compare(const std::shared_ptr<ILVItemObject>& lviObj1,
                  const std::shared_ptr<ILVItemObject>& lviObj2) const;

  std::string TypeName() const override { return "CLVItemProperty"; }
  void WriteProperties(XMLPropertyBag& PropertyBag) override;
  void ReadProperties(XMLPropertyBag& PropertyBag) override;

private:
  int32_t id_ = 0;
  std::string name_;
  float width_ = 0;
  int32_t alignment_ = lvpColumnLeft;
  bool visible_ = false;
  bool isList_ = false;
  bool hidden_ = false;
};

}  // namespace toolbase
