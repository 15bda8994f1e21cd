// Named cell styles of a workbook. "Normal" is always there. A style holds a
// whole cell format; giving cells a style copies that format to them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/object.hpp"
#include "spreadsheet/fwd.hpp"

namespace spreadsheet {

class Styles : public runtime::Object {
public:
  explicit Styles(std::weak_ptr<Workbook> book) : book_(std::move(book)) {}

  int32_t Count() const;
  // By name (case ignored) or 1-based position; a missing style raises 1004.
  StylePtr Item(std::string_view name) const;
  StylePtr Item(int32_t index) const;
  std::vector<StylePtr> Items() const;
  // A new style with the format of "Normal"; an existing name raises 1004.
  StylePtr Add(std::string_view Name);
  // Copies every style of `Workbook` into this one, replacing same-named
  // styles (as if the question were answered yes).
  void Merge(const WorkbookPtr& Workbook);

private:
  WorkbookPtr Book() const;
  std::weak_ptr<Workbook> book_;
};

class Style : public runtime::Object, public std::enable_shared_from_this<Style> {
public:
  explicit Style(std::string name);
  ~Style() override;

  std::string Name() const;
  std::string NumberFormat() const;
  void NumberFormat(std::string_view value);
  FontPtr Font();
  InteriorPtr Interior();
  BordersPtr Borders();
  int32_t HorizontalAlignment() const;
  void HorizontalAlignment(int32_t value);
  bool WrapText() const;
  void WrapText(bool value);

  // Library-internal.
  internal::StyleState& State() { return *state_; }
  const internal::StyleState& State() const { return *state_; }

private:
  std::unique_ptr<internal::StyleState> state_;
};

}  // namespace spreadsheet
