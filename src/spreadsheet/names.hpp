// Defined names in two scopes. A workbook's Names holds its workbook-level
// names and then the sheet-level names of its sheets (shown as
// "Sheet1!Name"); a worksheet's Names holds that sheet's names only. Look-up
// ignores case: a sheet's own name first, then the workbook's.
//
// RefersTo reads "=Sheet1!$A$1" (several areas joined by ","); a reference
// into another workbook names that workbook's file as saved,
// "=[Book.xlsx]Sheet1!$A$1", and a name of another workbook
// "=Book.xlsx!Name"; a reference whose sheet was deleted "=#REF!$A$1".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/fwd.hpp"

namespace spreadsheet {

class Names : public runtime::Object {
public:
  explicit Names(std::weak_ptr<Workbook> book) : book_(std::move(book)) {}
  explicit Names(std::weak_ptr<Worksheet> sheet) : sheet_(std::move(sheet)), sheetScope_(true) {}

  int32_t Count() const;
  // By 1-based position or by name; 9 when missing.
  NamePtr Item(int32_t index) const;
  NamePtr Item(std::string_view name) const;
  std::vector<NamePtr> Items() const;
  // A name of this collection's scope ("Sheet1!Name" on a workbook's Names
  // makes a sheet-level name). RefersTo is a Range or a text: "=" and a
  // reference ("=Sheet1!$A$1", "=$B$2" on the active sheet), or any other
  // text kept as it is. A name already there in that scope is redefined.
  // An invalid name raises 1004 naming it, and nothing changes.
  NamePtr Add(std::string_view Name, const runtime::Variant& RefersTo, bool Visible = true);

private:
  std::weak_ptr<Workbook> book_;
  std::weak_ptr<Worksheet> sheet_;
  bool sheetScope_ = false;
};

class Name : public runtime::Object {
public:
  Name();
  ~Name() override;

  // The name's text ("Sheet1!Name" for a sheet-level name); named
  // NameLocal because a member cannot share its class's name.
  std::string NameLocal() const;
  void NameLocal(std::string_view value);
  std::string RefersTo() const;
  void RefersTo(const runtime::Variant& value);
  // The cells referred to; 1004 for a name that refers to no open cells.
  RangePtr RefersToRange() const;
  runtime::Variant Value() const { return RefersTo(); }
  bool Visible() const;
  void Visible(bool value);
  void Delete();

  // Library-internal.
  internal::NameState& State() { return *state_; }
  const internal::NameState& State() const { return *state_; }

private:
  std::unique_ptr<internal::NameState> state_;
};

}  // namespace spreadsheet
