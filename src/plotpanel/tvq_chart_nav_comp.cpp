/*
 * Moves a current position through a grid of cells, one per pair of time level and entity level,
 * in answer to four buttons. RebuildGrid fills the grid from the X variables and activates it; a
 * click then runs through Navigate to Move, which looks up the target cell, changes the position
 * and hands the cell to the cell-changed handler. The buttons' enabled state is derived from the
 * position, the grid size and active_, so code that changes one of these calls UpdateButtons
 * afterwards. Cells and buttons are shared pointers that others may still hold, so they are
 * disconnected before the component lets go of them.
 */
#include "plotpanel/tvq_chart_nav_comp.hpp"

#include <utility>

#include "runtime/com_error.hpp"
#include "runtime/screen.hpp"
#include "runtime/window_system.hpp"

namespace plotpanel {

namespace {

// Shows the hourglass while it lives, then the pointer from before.
class HourglassPointer {
public:
  HourglassPointer() : screen_(runtime::ui::CurrentWindowSystem().GetScreen()), previous_(screen_.MousePointer()) {
    screen_.MousePointer(runtime::ui::vbHourglass);
  }
  // Destructors are noexcept by default, so a ComError leaving this one would end the program.
  ~HourglassPointer() {
    try {
      screen_.MousePointer(previous_);
    } catch (const runtime::ComError&) {
      // The pointer was one the screen took before; it cannot refuse it now.
    }
  }
  HourglassPointer(const HourglassPointer&) = delete;
  HourglassPointer& operator=(const HourglassPointer&) = delete;

private:
  // Declared before previous_, because members are initialised in this order and previous_ is read
  // through screen_.
  runtime::ui::Screen& screen_;
  int32_t previous_;
};

// With the labels Region and Month and the direction "net" this gives "Navigate on net to
// dimension Net = Region, Time = Month".
std::string MoveHint(std::string_view direction, const TVqChartNavComp::Cell& neighbour) {
  return "Navigate on " + std::string(direction) + " to dimension Net = " + neighbour->NetVarLabel() +
         ", Time = " + neighbour->TimeVarLabel();
}

}  // namespace

TVqChartNavComp::TVqChartNavComp() { UpdateButtons(); }

// The click handlers capture this, and a button may outlive the component, so they are removed
// before it goes.
TVqChartNavComp::~TVqChartNavComp() {
  for (const auto& button : buttons_) {
    if (button) button->OnClick(nullptr);
  }
  ClearGrid();
}

// The tag indexes buttons_ unchecked and must be one of the NavMove values. A replaced button
// loses its handler, unless it is the same button attached again; a null button just empties the
// slot.
void TVqChartNavComp::Attach(int32_t tag, std::shared_ptr<ToolButton> button) {
  const auto& previous = buttons_[static_cast<size_t>(tag)];
  if (previous && previous != button) previous->OnClick(nullptr);
  if (button) {
    button->OnClick([this](ToolButton& sender) { Navigate(sender.Tag()); });
    button->Tag(tag);
  }
  buttons_[static_cast<size_t>(tag)] = std::move(button);
  UpdateButtons();
}

void TVqChartNavComp::UpdateButtons() {
  // The order follows the NavMove tags. With three entity levels and entity index 0, up is enabled
  // (0 < 2) and down is not; while inactive all four are off.
  const bool enabled[] = {
      active_ && entityIndex_ < entityLevels_ - 1,
      active_ && entityIndex_ > 0,
      active_ && timeIndex_ < TimeLevels() - 1,
      active_ && timeIndex_ > 0,
  };
  for (size_t tag = 0; tag < buttons_.size(); ++tag) {
    if (buttons_[tag]) buttons_[tag]->Enabled(enabled[tag]);
  }
}

void TVqChartNavComp::ClearGrid() {
  for (const auto& row : grid_) {
    for (const Cell& cell : row) {
      // Dropping the pointer alone would not cut the link to this component for a cell that
      // someone else still holds.
      if (cell) cell->Detach();
    }
  }
  grid_.clear();
  entityLevels_ = 0;
  timeIndex_ = 0;
  entityIndex_ = 0;
  hasCurrent_ = false;
  active_ = false;
  UpdateButtons();
}

void TVqChartNavComp::SetSize(int32_t timeLevels, int32_t entityLevels) {
  ClearGrid();
  // A size of zero or less in either dimension leaves the grid empty and inactive, so a grid never
  // has rows without cells.
  if (timeLevels <= 0 || entityLevels <= 0) return;
  grid_.assign(static_cast<size_t>(timeLevels), std::vector<Cell>(static_cast<size_t>(entityLevels)));
  entityLevels_ = entityLevels;
  UpdateButtons();
}

void TVqChartNavComp::SetCell(int32_t timeIndex, int32_t entityIndex, std::string_view entityField,
                              std::string_view timeField) {
  if (timeIndex < 0 || timeIndex >= TimeLevels() || entityIndex < 0 || entityIndex >= entityLevels_) {
    runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, "plotpanel.TVqChartNavComp.SetCell");
  }
  Cell& slot = grid_[static_cast<size_t>(timeIndex)][static_cast<size_t>(entityIndex)];
  if (slot) slot->Detach();
  // The cell takes the entity field and index ahead of the time ones, the reverse of the grid's
  // [time][entity] order.
  slot = std::make_shared<TLifaGraphHierNavObject>(*this, entityField, timeField, entityIndex, timeIndex, sourceData_);
}

// Two time levels and three entity levels give six cells. Without X variables, or when either
// dimension is empty, the grid stays empty and inactive.
void TVqChartNavComp::RebuildGrid() {
  ClearGrid();
  if (!xVars_) return;
  std::vector<std::string> timeLevels;
  std::vector<std::string> entityLevels;
  xVars_->GetDimensions(timeLevels, entityLevels);
  SetSize(static_cast<int32_t>(timeLevels.size()), static_cast<int32_t>(entityLevels.size()));
  for (size_t t = 0; t < grid_.size(); ++t) {
    for (size_t e = 0; e < entityLevels.size(); ++e) {
      SetCell(static_cast<int32_t>(t), static_cast<int32_t>(e), entityLevels[e], timeLevels[t]);
    }
  }
  Reset();
  Active(true);
}

void TVqChartNavComp::Active(bool active) {
  // RebuildGrid relies on this check: without a source table its cells exist, but navigation stays
  // off.
  if (!sourceData_ || TimeLevels() == 0 || entityLevels_ == 0) return;
  active_ = active;
  if (!hasCurrent_) hasCurrent_ = CellAt(timeIndex_, entityIndex_) != nullptr;
  UpdateButtons();
}

// Does not call the cell-changed handler; a caller that shows the cell has to refresh by itself.
void TVqChartNavComp::Reset() {
  timeIndex_ = 0;
  entityIndex_ = 0;
  hasCurrent_ = CellAt(0, 0) != nullptr;
  UpdateButtons();
}

void TVqChartNavComp::DataChanged() {
  for (const auto& row : grid_) {
    for (const Cell& cell : row) {
      if (cell) cell->Invalidate();
    }
  }
}

// Indexes outside the grid give null rather than an error, so Move and MoveHints can ask for a
// neighbour beyond the edge without checking first.
TVqChartNavComp::Cell TVqChartNavComp::CellAt(int32_t timeIndex, int32_t entityIndex) const {
  if (timeIndex < 0 || timeIndex >= TimeLevels() || entityIndex < 0 || entityIndex >= entityLevels_) return nullptr;
  return grid_[static_cast<size_t>(timeIndex)][static_cast<size_t>(entityIndex)];
}

TVqChartNavComp::Cell TVqChartNavComp::CurrentCell() const {
  return hasCurrent_ ? CellAt(timeIndex_, entityIndex_) : nullptr;
}

// At time index 1 and entity index 2 the result is the NetVar of [1][1] and [1][0], then the
// TimeVar of [0][2]. At [0][0] it is empty.
std::vector<std::string> TVqChartNavComp::HiddenFieldNames() const {
  std::vector<std::string> names;
  for (int32_t entity = entityIndex_ - 1; entity >= 0; --entity) {
    if (const Cell cell = CellAt(timeIndex_, entity)) names.push_back(cell->NetVar());
  }
  for (int32_t time = timeIndex_ - 1; time >= 0; --time) {
    if (const Cell cell = CellAt(time, entityIndex_)) names.push_back(cell->TimeVar());
  }
  return names;
}

std::array<std::string, 4> TVqChartNavComp::MoveHints() const {
  // The defaults stand in tag order and remain wherever there is no neighbour: at [0][0] both down
  // hints read "At bottom".
  std::array<std::string, 4> hints = {"At top", "At bottom", "At top", "At bottom"};
  if (const Cell cell = CellAt(timeIndex_, entityIndex_ + 1)) hints[navUpEntity] = MoveHint("net", cell);
  if (const Cell cell = CellAt(timeIndex_, entityIndex_ - 1)) hints[navDownEntity] = MoveHint("net", cell);
  if (const Cell cell = CellAt(timeIndex_ + 1, entityIndex_)) hints[navUpTime] = MoveHint("time", cell);
  if (const Cell cell = CellAt(timeIndex_ - 1, entityIndex_)) hints[navDownTime] = MoveHint("time", cell);
  return hints;
}

void TVqChartNavComp::Navigate(int32_t tag) {
  if (onNavigationStarted_) onNavigationStarted_();
  try {
    Move(tag);
  } catch (...) {
    // The panel's navigation-in-progress flag must not stay set.
    if (onNavigationEnded_) onNavigationEnded_();
    // The failure still reaches the caller of the click, after the ended notification.
    throw;
  }
  if (onNavigationEnded_) onNavigationEnded_();
}

void TVqChartNavComp::Move(int32_t tag) {
  if (!active_) return;
  int32_t time = timeIndex_;
  int32_t entity = entityIndex_;
  switch (tag) {
    case navUpEntity: ++entity; break;
    case navDownEntity: --entity; break;
    case navUpTime: ++time; break;
    case navDownTime: --time; break;
    default: return;
  }
  const Cell cell = CellAt(time, entity);
  // The target is checked before anything changes, so a move off the grid or onto an unset cell
  // keeps the old position.
  if (!cell) return;
  // Lives to the end of the method, so the hourglass also covers the work of the cell-changed
  // handler.
  const HourglassPointer hourglass;
  timeIndex_ = time;
  entityIndex_ = entity;
  hasCurrent_ = true;
  UpdateButtons();
  // Called last, so a handler that reads CurrentCell or HiddenFieldNames already gets the new
  // position. If it throws, the position stays moved.
  if (onCellChanged_) onCellChanged_(tag, cell);
}

}  // namespace plotpanel
