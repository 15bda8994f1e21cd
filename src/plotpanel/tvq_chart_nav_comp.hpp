// The navigation grid: one cell per pair of (time level, entity level), the
// current cell, and the four tool buttons that move it one level up or down
// each dimension. Index 0 of each dimension is the level the rows are loaded
// at; a higher index is a coarser level. The panel listens to the three
// notifications: navigation started and ended (on every exit of a move, also
// when nothing moves or a step fails) and cell changed.
//
//   nav.SourceData(rows); nav.XVars(xVars); nav.YVars(yVars);
//   nav.AttachUpEntityButton(upEntity);   // ... and the other three
//   nav.RebuildGrid();                    // after the columns changed
//   upEntity->Click();                    // [0][0] -> [0][1], cell changed
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plotpanel/tlifa_graph_hier_nav_object.hpp"
#include "plotpanel/tool_button.hpp"
#include "plotpanel/trx_memory_data_vq.hpp"
#include "plotpanel/tvq_x_var_obj.hpp"
#include "plotpanel/tvq_y_var_obj.hpp"

namespace plotpanel {

// The moves, as the buttons' tags.
enum NavMove : int32_t {
  navUpEntity = 0,
  navDownEntity = 1,
  navUpTime = 2,
  navDownTime = 3,
};

class TVqChartNavComp {
public:
  using Cell = std::shared_ptr<TLifaGraphHierNavObject>;
  using CellChangedEvent = std::function<void(int32_t tag, const Cell& cell)>;
  using NotifyEvent = std::function<void()>;

  TVqChartNavComp();
  ~TVqChartNavComp();
  TVqChartNavComp(const TVqChartNavComp&) = delete;
  TVqChartNavComp& operator=(const TVqChartNavComp&) = delete;

  const std::shared_ptr<TRxMemoryDataVQ>& SourceData() const noexcept { return sourceData_; }
  void SourceData(std::shared_ptr<TRxMemoryDataVQ> sourceData) { sourceData_ = std::move(sourceData); }
  const std::shared_ptr<TVqXVarObj>& XVars() const noexcept { return xVars_; }
  void XVars(std::shared_ptr<TVqXVarObj> xVars) { xVars_ = std::move(xVars); }
  const std::shared_ptr<TVqYVarObj>& YVars() const noexcept { return yVars_; }
  void YVars(std::shared_ptr<TVqYVarObj> yVars) { yVars_ = std::move(yVars); }

  void OnCellChanged(CellChangedEvent handler) { onCellChanged_ = std::move(handler); }
  void OnNavigationStarted(NotifyEvent handler) { onNavigationStarted_ = std::move(handler); }
  void OnNavigationEnded(NotifyEvent handler) { onNavigationEnded_ = std::move(handler); }

  // Each makes the component the button's click handler and sets its tag.
  void AttachUpEntityButton(std::shared_ptr<ToolButton> button) { Attach(navUpEntity, std::move(button)); }
  void AttachDownEntityButton(std::shared_ptr<ToolButton> button) { Attach(navDownEntity, std::move(button)); }
  void AttachUpTimeButton(std::shared_ptr<ToolButton> button) { Attach(navUpTime, std::move(button)); }
  void AttachDownTimeButton(std::shared_ptr<ToolButton> button) { Attach(navDownTime, std::move(button)); }

  // Frees every cell, empties the grid and goes to 0, 0 with no current
  // cell; an empty grid cannot be navigated, so the component turns inactive.
  void ClearGrid();
  // Clears the grid and gives it the size, every cell still to be set.
  void SetSize(int32_t timeLevels, int32_t entityLevels);
  // Puts a new cell over the source table at [timeIndex][entityIndex]
  // (error 9 outside the grid).
  void SetCell(int32_t timeIndex, int32_t entityIndex, std::string_view entityField, std::string_view timeField);
  // After the columns changed: a grid of the X variables' time levels by
  // their entity levels, [0][0] current, active when it has cells.
  void RebuildGrid();

  bool Active() const noexcept { return active_; }
  // Ignored unless a source table is set and the grid has cells; makes the
  // cell at the position current when none is.
  void Active(bool active);
  // Goes to 0, 0 and makes [0][0] current.
  void Reset();
  // The rows of the source table changed: every cell computes anew on next
  // read, so coarser levels see rows added after they were first shown.
  void DataChanged();

  // The fields the current cell aggregates away: the NetVar of the cells
  // left of it in its time row (nearest first), then the TimeVar of the
  // cells below it in its entity column (nearest first).
  std::vector<std::string> HiddenFieldNames() const;
  // The hints of the four buttons, by tag: "At top" (up moves) or "At
  // bottom" (down moves), or where the move leads.
  std::array<std::string, 4> MoveHints() const;

  // The buttons' click handler; a move by tag. Calls navigation started,
  // then, when active and the move stays inside the grid, moves under the
  // hourglass pointer and calls cell changed; navigation ended always follows.
  void Navigate(int32_t tag);

  int32_t TimeLevels() const noexcept { return static_cast<int32_t>(grid_.size()); }
  int32_t EntityLevels() const noexcept { return entityLevels_; }
  int32_t TimeIndex() const noexcept { return timeIndex_; }
  int32_t EntityIndex() const noexcept { return entityIndex_; }
  // Nothing outside the grid or where no cell was set.
  Cell CellAt(int32_t timeIndex, int32_t entityIndex) const;
  Cell CurrentCell() const;

private:
  void Attach(int32_t tag, std::shared_ptr<ToolButton> button);
  void UpdateButtons();
  void Move(int32_t tag);

  std::vector<std::vector<Cell>> grid_;  // [time level][entity level]
  int32_t entityLevels_ = 0;
  int32_t timeIndex_ = 0;
  int32_t entityIndex_ = 0;
  bool hasCurrent_ = false;
  bool active_ = false;
  std::shared_ptr<TRxMemoryDataVQ> sourceData_;
  std::shared_ptr<TVqXVarObj> xVars_;
  std::shared_ptr<TVqYVarObj> yVars_;
  std::array<std::shared_ptr<ToolButton>, 4> buttons_;
  CellChangedEvent onCellChanged_;
  NotifyEvent onNavigationStarted_;
  NotifyEvent onNavigationEnded_;
};

}  // namespace plotpanel
