// A named set of application state values (CAppStateDatum): settings of a
// client program's windows with their defaults. Only the values that differ
// from their defaults are saved, as XML text that the client keeps where it
// chooses; loading that text into a freshly built set reproduces the user's
// state. The set also places a form at its stored position relative to a
// corner of an owner form ("Left", "Top", "Width", "Height", 32-bit floats in
// twips) and reads the form's position back.
//
//   auto state = GUtility.AppStateData("Main");
//   state->Add(GUtility.AppStateDatum("Width", 9000.0f));
//   state->Add(GUtility.AppStateDatum("Height", 6000.0f));
//   state->XML(savedText);        // values of the names it holds, coerced
//   state->SetFormSize(form);
//   ...
//   state->GetFormSize(form);
//   savedText = state->XML();
//
// Add of nothing raises the global usage error (within the system the
// initialisation error 0x800403E7, see mutility_errors.hpp); a name that is
// there raises 457; form operations and CoerceData never raise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/form.hpp"
#include "runtime/keyed_collection.hpp"
#include "runtime/variant.hpp"
#include "toolbase/capp_state_datum.hpp"
#include "toolbase/ixml_property_bag.hpp"

namespace toolbase {

enum EAppFormCorner : int32_t {
  appFormTopLeft = 0,
  appFormTopRight = 1,
  appFormBottomLeft = 2,
  appFormBottomRight = 3,
};

class CAppStateData : public IXMLPropertyBag {
public:
  using Items = runtime::KeyedCollection<std::shared_ptr<CAppStateDatum>>;
  using StateChangeHandler = std::function<void()>;
  using HandlerId = uint64_t;

  // The same owner, name and corner, and a clone of every datum.
  std::shared_ptr<CAppStateData> Clone() const;
  const std::string& Name() const noexcept { return name_; }
  void Name(std::string_view value) { name_ = value; }
  const std::shared_ptr<runtime::ui::Form>& Owner() const noexcept { return owner_; }
  void Owner(std::shared_ptr<runtime::ui::Form> value) noexcept { owner_ = std::move(value); }
  int32_t OwnerCorner() const noexcept { return ownerCorner_; }
  void OwnerCorner(int32_t value) noexcept { ownerCorner_ = value; }

  // Keyed by the datum's name.
  void Add(const std::shared_ptr<CAppStateDatum>& appDatum);
  // Adds an aggregate datum named appData's Name holding appData; returns it.
  std::shared_ptr<CAppStateData> AddData(const std::shared_ptr<CAppStateData>& appData);
  // By name or 1-based position; a missing one raises the collection's error.
  void Delete(const runtime::Variant& v);
  // A set holding data is emptied and loses its owner and corner; an empty
  // set is left as it is.
  void Clear();
  // With fDeepCount an aggregate counts as the data of its nested set (one
  // level).
  int32_t Count(bool fDeepCount = false) const;
  int32_t CountModified() const;
  bool Exists(const runtime::Variant& v) const { return Item(v) != nullptr; }
  // By name or 1-based position; none when absent.
  std::shared_ptr<CAppStateDatum> Item(const runtime::Variant& v) const;
  Items::const_iterator begin() const { return data_.begin(); }
  Items::const_iterator end() const { return data_.end(); }

  // Applies the stored position and size to the form's normal rectangle.
  void SetFormSize(runtime::ui::Form& frmObj) const;
  // Stores the form's normal position and size in the data that exist.
  void GetFormSize(const runtime::ui::Form& frmObj);

  void Reset();
  // Copies the values of appDataToCopy's data of the same names, coerced to
  // the types of this set's values; this set never gains or loses data.
  void CopyData(const CAppStateData& appDataToCopy);
  // True when every datum of this set has a datum of the same name and kind in
  // the other whose value, coerced, equals its own. One-way.
  bool CompareData(const CAppStateData& appDataToCompare) const;
  // vData converted to the variant type iType (2, 3, 4, 5, 7, 8 or 11);
  // Empty for any other type and when the conversion fails.
  static runtime::Variant CoerceData(int32_t iType, const runtime::Variant& vData);

  std::string XML();
  // An empty text changes nothing; otherwise the text's values of the names
  // this set holds are copied in (CopyData).
  void XML(std::string_view sXML);

  // Raises StateChange; the set itself never does.
  void Notify();
  HandlerId OnStateChange(StateChangeHandler handler);
  void RemoveHandler(HandlerId id);

  // XML form: "D_Ct" the number of modified data and "D_1", "D_2", ... the
  // modified data; nothing at all when none is modified.
  std::string TypeName() const override { return "CAppStateData"; }
  void WriteProperties(XMLPropertyBag& PropertyBag) override;
  void ReadProperties(XMLPropertyBag& PropertyBag) override;

private:
  std::string name_;
  std::shared_ptr<runtime::ui::Form> owner_;
  int32_t ownerCorner_ = appFormTopLeft;
  Items data_;
  std::vector<std::pair<HandlerId, StateChangeHandler>> stateChangeHandlers_;
  HandlerId lastHandlerId_ = 0;
};

}  // namespace toolbase
