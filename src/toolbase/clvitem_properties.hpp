// The ordered set of columns of one report-style list view: which column is
// the primary key (the first one ever added: it identifies a row and breaks
// ties), which columns are visible, the sort keys and how two rows compare.
// It saves and restores the user's layout as XML, pushes widths and the
// header sort arrow to the list view window, turns rows into text tables and
// offers the two right-click menus of the header.
//
//   auto columns = std::make_shared<toolbase::CLVItemProperties>();
//   columns->Add(GUtility.CreateLVItemProperty(256, "Name"));   // primary key
//   columns->Add(GUtility.CreateLVItemProperty(512, "Host"));
//   columns->XML(savedLayout);              // widths, order, visibility, keys
//   columns->UpdateSort("Host", true);      // a click on a heading
//   std::sort(..., [&](auto& a, auto& b) { return columns->Compare(a, b) < 0; });
//
// Column names are keys without regard to case; no column is ever inserted
// in front of the primary key. The sort keys the set holds are bound to its
// columns (see CLVItemSortSpecs); after ReadProperties alone they are not,
// and Compare and the header icon calls raise 91 until SortSpecs is set.
// The menu choices come back as the events below, raised from inside the
// popup calls; the set itself does nothing on them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/variant.hpp"
#include "toolbase/clvitem_property.hpp"
#include "toolbase/clvitem_sort_keys.hpp"
#include "toolbase/cprint_separators.hpp"
#include "toolbase/flvitem_properties.hpp"
#include "toolbase/ilvitem_object.hpp"
#include "toolbase/ixml_property_bag.hpp"

namespace toolbase {

class CLVItemProperties : public IXMLPropertyBag {
public:
  using Columns = std::vector<std::shared_ptr<CLVItemProperty>>;
  using Rows = std::vector<std::shared_ptr<ILVItemObject>>;

  CLVItemProperties();

  // A clone of every column in order, the two flags and the sort keys bound
  // to the cloned columns; the first column is the clone's primary key.
  std::shared_ptr<CLVItemProperties> Clone() const;
  // Nothing raises the assertion error; an empty or present name is ignored.
  // The first column added becomes the primary key and the only sort key.
  // sKeyBefore (unless it is the primary key) or else sKeyAfter places the
  // column; one that names no column raises 5 after the primary key was set.
  void Add(const std::shared_ptr<CLVItemProperty>& lvp, std::string_view sKeyBefore = {},
           std::string_view sKeyAfter = {});
  int32_t Count() const { return static_cast<int32_t>(columns_.size()); }
  // 1-based position of the column named exactly sKey (case counts); 0 for none.
  int32_t Index(std::string_view sKey) const;
  std::shared_ptr<CLVItemProperty> LookupById(int32_t ord) const;
  bool Exists(const runtime::Variant& v) const { return Item(v) != nullptr; }
  // By name (case ignored) or 1-based position; nothing when there is none.
  std::shared_ptr<CLVItemProperty> Item(const runtime::Variant& v) const;
  // The columns in order (NewEnum).
  Columns::const_iterator begin() const { return columns_.begin(); }
  Columns::const_iterator end() const { return columns_.end(); }

  // Moves column sKey in front of the column now at iPos (at the end when
  // that is the primary key). Nothing for a position outside 1..Count, a
  // column already there or an unknown name.
  void MoveTo(std::string_view sKey, int32_t& iPos);
  // A header drag: sColumnFrom goes in front of sColumnTo, or to the end
  // when sColumnTo names no column. False, and nothing moves, when
  // sColumnFrom is unknown or either is the primary key or both are one.
  bool MoveColumnTo(std::string_view sColumnFrom, std::string_view sColumnTo);
  // The primary key to position 1, visible and not hidden.
  void ResetPrimaryKey();
  bool IsPrimaryKey(std::string_view sName) const;
  const std::shared_ptr<CLVItemProperty>& PrimaryKey() const noexcept { return primaryKey_; }
  // The column of the first sort key; nothing without keys.
  std::shared_ptr<CLVItemProperty> SortKey() const;
  // The first key's direction; False without keys.
  bool SortAscending() const;
  bool UseFullCompare() const noexcept { return useFullCompare_; }
  void UseFullCompare(bool value) noexcept { useFullCompare_ = value; }
  bool SaveVisibleOnly() const noexcept { return saveVisibleOnly_; }
  void SaveVisibleOnly(bool value) noexcept { saveVisibleOnly_ = value; }
  // An unbound copy.
  std::shared_ptr<CLVItemSortSpecs> SortSpecs() const { return sortSpecs_->Clone(); }
  // The keys of rhs that name columns, bound; the primary key ascending when
  // none remains.
  void SortSpecs(const std::shared_ptr<CLVItemSortSpecs>& rhs);
  // A click on a heading: a new single key for another column; the other
  // direction on the sort column turns every key round.
  void UpdateSort(std::string_view sSortKey, bool fSortAscending);
  // Below 0, 0 or above 0 as row 1 sorts before, with or after row 2: by the
  // sort keys and then the primary key, or with UseFullCompare by the
  // visible columns except the primary key.
  int32_t Compare(const std::shared_ptr<ILVItemObject>& lviObj1, const std::shared_ptr<ILVItemObject>& lviObj2) const;

  // The saved layout. Let: "" changes nothing; text that is not XML raises
  // the property bag's error and changes nothing.
  std::string XML();
  void XML(std::string_view sXML);

  // "Name: value" of each visible column, joined by blanks.
  std::string Banner(const std::shared_ptr<ILVItemObject>& lviObj) const;
  // The visible columns of nObjs as text; see the separators in pss
  // (GUtility.DefaultPrintSeparators when nothing).
  std::string Table(const Rows& nObjs, bool fShowColumnHeadings = true, bool fIncludeAlignmentRow = false,
                    bool fIncludeKeyCol = false, bool fHandleListValues = false,
                    const std::shared_ptr<CPrintSeparators>& pss = nullptr) const;

  // Widths (twips) and the header arrow of the list view hWndLV, whose
  // columns are the visible ones in order.
  void GetLVColumnWidths(int32_t hWndLV);
  void SetLVColumnWidths(int32_t hWndLV) const;
  void AutoSizeLVColumnWidths(int32_t hWndLV, float rPercentColumnIncrease = 0) const;
  void ClearLVHeaderIcon(int32_t hWndLV) const;
  void SetLVHeaderIcon(int32_t hWndLV) const;

  // The header menus for column sName; nothing for an empty or unknown name.
  void PopupLimitedLVHeaderMenu(std::string_view sName, bool fSortOk = true);
  void PopupLVHeaderMenu(std::string_view sName, bool fSortOk = true);
  const FLVItemProperties& PopupHost() const noexcept { return host_; }

  // Events, raised by the menu items.
  std::function<void(const std::string& sKey, bool& fAscending)> OnSortByColumn;
  std::function<void(const std::string& sKey)> OnRemoveColumn;
  std::function<void(const std::string& sKey)> OnBestFitColumn;
  std::function<void()> OnCustomizeColumns;
  std::function<void()> OnAutoFitColumns;
  std::function<void()> OnSort;

  std::string TypeName() const override { return "CLVItemProperties"; }
  void WriteProperties(XMLPropertyBag& PropertyBag) override;
  void ReadProperties(XMLPropertyBag& PropertyBag) override;

private:
  // The column a bound key stands for; 91 for an unbound key.
  static const CLVItemProperty& BoundColumn(const CLVItemSortSpec& key, std::string_view source);
  // 0-based place of the column named sKey (case ignored); -1 for none.
  int32_t Find(std::string_view sKey) const;
  // 1-based position among the visible columns of the column named exactly
  // sName; 0 when it is not visible or unknown.
  int32_t VisiblePosition(std::string_view sName) const;
  void Remove(int32_t place);
  void Insert(int32_t place, std::shared_ptr<CLVItemProperty> column);
  void Popup(FLVItemProperties::Menu menu, std::string_view sName, bool fSortOk);

  Columns columns_;
  std::shared_ptr<CLVItemSortSpecs> sortSpecs_;
  std::shared_ptr<CLVItemProperty> primaryKey_;
  bool useFullCompare_ = false;
  bool saveVisibleOnly_ = false;
  FLVItemProperties host_;
};

}  // namespace toolbase
