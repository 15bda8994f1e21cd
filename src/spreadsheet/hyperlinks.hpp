// The hyperlinks of a worksheet, one per cell at most. An internal link has
// an empty Address and a SubAddress such as "'S1'!$A$10" or "=HyperLSum"
// (a name). The anchor is a live reference: it moves with its cell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/object.hpp"
#include "spreadsheet/fwd.hpp"

namespace spreadsheet {

class Hyperlinks : public runtime::Object {
public:
  explicit Hyperlinks(std::weak_ptr<Worksheet> sheet) : sheet_(std::move(sheet)) {}

  int32_t Count() const;
  HyperlinkPtr Item(int32_t index) const;  // 1-based; 9 when missing
  std::vector<HyperlinkPtr> Items() const;
  // A link on the anchor's top-left cell, replacing any link there. The
  // anchor must lie on this sheet (else 1004). TextToDisplay, when given,
  // becomes the cell's value.
  HyperlinkPtr Add(const RangePtr& Anchor, std::string_view Address, std::string_view SubAddress = {},
                   std::string_view ScreenTip = {}, std::string_view TextToDisplay = {});

private:
  std::weak_ptr<Worksheet> sheet_;
};

class Hyperlink : public runtime::Object {
public:
  Hyperlink();
  ~Hyperlink() override;

  std::string Address() const;
  void Address(std::string_view value);
  std::string SubAddress() const;
  void SubAddress(std::string_view value);
  std::string ScreenTip() const;
  void ScreenTip(std::string_view value);
  std::string TextToDisplay() const;
  void TextToDisplay(std::string_view value);
  RangePtr Range() const;
  void Delete();

  // Library-internal.
  internal::LinkState& State() { return *state_; }
  const internal::LinkState& State() const { return *state_; }

private:
  std::unique_ptr<internal::LinkState> state_;
};

}  // namespace spreadsheet
