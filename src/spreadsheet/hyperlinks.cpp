/*
 * Keeps a worksheet's links in the sheet state's list. Hyperlinks and each link hold the sheet
 * weakly and look it up again when needed, so neither keeps it alive, and operations that need the
 * sheet raise once it is gone. A caller may still hold a link that has left the list, so a deleted
 * flag marks it: its setters, Range and Delete then raise, while the text getters go on returning
 * the stored strings.
 */
#include "spreadsheet/hyperlinks.hpp"

#include "spreadsheet/internal/cell_values.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/worksheet.hpp"

namespace spreadsheet {

namespace {

// The lock ends on return, so callers use the reference within one operation and don't store it.
internal::SheetState& SheetOf(const std::weak_ptr<Worksheet>& weak, std::string_view source) {
  const WorksheetPtr sheet = weak.lock();
  if (!sheet) RaiseDisconnected(source);
  return internal::LiveSheet(*sheet, source);
}

internal::LinkState& Live(internal::LinkState& state, std::string_view source) {
  const WorksheetPtr sheet = state.sheet.lock();
  if (state.deleted || !sheet) RaiseDisconnected(source);
  // Called for its check alone: a sheet object can still exist and yet be refused here.
  internal::LiveSheet(*sheet, source);
  return state;
}

}  // namespace

int32_t Hyperlinks::Count() const { return static_cast<int32_t>(SheetOf(sheet_, "Hyperlinks.Count").links.size()); }

HyperlinkPtr Hyperlinks::Item(int32_t index) const {
  const auto& links = SheetOf(sheet_, "Hyperlinks.Item").links;
  // With three links, index 3 reads links[2], while 0 and 4 raise.
  if (index < 1 || index > static_cast<int32_t>(links.size())) RaiseMissing("Hyperlinks.Item", std::to_string(index));
  return links[static_cast<size_t>(index) - 1];
}

// The list is returned by value, so a caller can delete links while looping over its copy.
std::vector<HyperlinkPtr> Hyperlinks::Items() const { return SheetOf(sheet_, "Hyperlinks").links; }

HyperlinkPtr Hyperlinks::Add(const RangePtr& Anchor, std::string_view Address, std::string_view SubAddress,
                             std::string_view ScreenTip, std::string_view TextToDisplay) {
  constexpr std::string_view kSource = "Hyperlinks.Add";
  internal::SheetState& state = SheetOf(sheet_, kSource);
  runtime::Deref(Anchor, kSource);
  if (Anchor->Sheet() != sheet_.lock()) RaiseAppError(kSource, "The anchor must be a cell of this sheet");
  const Area first = Anchor->FirstArea();
  // A range over rows 2 to 5 and columns 2 to 4 shrinks to row 2, column 2.
  const Area cell{first.top, first.left, first.top, first.left};
  if (!TextToDisplay.empty()) {
    internal::PutValue(state.data, cell.top, cell.left,
                       internal::MakeValueCell(state.data, std::string(TextToDisplay), kSource));
  }
  // Compares the anchors' present areas, since they move with their cells. A replaced link is
  // flagged as well as erased, because callers may still hold it.
  std::erase_if(state.links, [&](const HyperlinkPtr& link) {
    if (link->State().anchor->area != cell) return false;
    link->State().deleted = true;
    return true;
  });
  auto link = std::make_shared<Hyperlink>();
  internal::LinkState& s = link->State();
  s.sheet = sheet_;
  s.anchor = state.refs.Make(cell);
  s.address = Address;
  s.subAddress = SubAddress;
  s.screenTip = ScreenTip;
  s.textToDisplay = TextToDisplay;
  state.links.push_back(link);
  return link;
}

Hyperlink::Hyperlink() : state_(std::make_unique<internal::LinkState>()) {}

// Defaulted here rather than in the header because destroying the unique_ptr needs the complete
// LinkState.
Hyperlink::~Hyperlink() = default;

std::string Hyperlink::Address() const { return state_->address; }
void Hyperlink::Address(std::string_view value) { Live(*state_, "Hyperlink.Address").address = value; }
std::string Hyperlink::SubAddress() const { return state_->subAddress; }
void Hyperlink::SubAddress(std::string_view value) { Live(*state_, "Hyperlink.SubAddress").subAddress = value; }
std::string Hyperlink::ScreenTip() const { return state_->screenTip; }
void Hyperlink::ScreenTip(std::string_view value) { Live(*state_, "Hyperlink.ScreenTip").screenTip = value; }
std::string Hyperlink::TextToDisplay() const { return state_->textToDisplay; }

void Hyperlink::TextToDisplay(std::string_view value) {
  // Unlike Add, this changes the link's own text and leaves the cell's value alone.
  Live(*state_, "Hyperlink.TextToDisplay").textToDisplay = value;
}

RangePtr Hyperlink::Range() const {
  Live(*state_, "Hyperlink.Range");
  return internal::MakeRange(state_->sheet.lock(), state_->anchor->area);
}

void Hyperlink::Delete() {
  // A second Delete on the same link raises here, since the first one set the flag.
  Live(*state_, "Hyperlink.Delete");
  auto& links = state_->sheet.lock()->State().links;
  std::erase_if(links, [this](const HyperlinkPtr& link) { return link.get() == this; });
  state_->deleted = true;
}

}  // namespace spreadsheet
