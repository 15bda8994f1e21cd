// The chart driver base: pours the current navigation cell's table into the
// chart's data grid. It holds the state every driver shares (the cell, the
// two paging scroll bars, the label tables, the update lock) and the helpers
// they use; TDrvLifaChartVariable, TDrvLifaChartByNet and TDrvLifaChartByTime
// decide what becomes rows and columns.
//
// The panel sets a driver up locked, gives it bars, counts, cell and
// variables, then releases the lock, which prepares the chart once:
//
//   driver->SetLocked(true);
//   driver->SetObservationBar(hBar); driver->SetObjectBar(vBar);
//   driver->SetVisibleObservation(24); driver->SetVisibleObjects(12);
//   driver->SetNavCell(cell); driver->SetXVariables(x); driver->SetYVariables(y);
//   driver->SetGrouping(false);
//   driver->SetLocked(false);            // PrepareChart, then FillChart
//
// While locked, PrepareChart and FillChart return at once, so scrolls and
// count changes do not reach the chart. Both suspend the chart's repainting
// and restore it on every exit. A window of positions is always cut to the
// table it reads: nothing reads a record outside a table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "plotpanel/chart_surface.hpp"
#include "plotpanel/tlifa_graph_hier_nav_object.hpp"
#include "plotpanel/trx_memory_data_vq.hpp"
#include "plotpanel/tvq_scroll_bar.hpp"
#include "plotpanel/tvq_x_var_obj.hpp"
#include "plotpanel/tvq_y_var_obj.hpp"

namespace plotpanel {

class TDrvLifaChart {
public:
  explicit TDrvLifaChart(std::shared_ptr<ChartSurface> chart);
  virtual ~TDrvLifaChart();
  TDrvLifaChart(const TDrvLifaChart&) = delete;
  TDrvLifaChart& operator=(const TDrvLifaChart&) = delete;

  virtual void PrepareChart() = 0;
  virtual void FillChart() = 0;
  virtual void InitChart() = 0;

  ChartSurface& Chart() const { return *chart_; }

  bool Locked() const noexcept { return locked_; }
  // Releasing the lock with a cell set prepares the chart.
  void SetLocked(bool locked);

  const std::shared_ptr<TRxMemoryDataVQ>& DataSet() const noexcept { return dataSet_; }
  void SetDataSet(std::shared_ptr<TRxMemoryDataVQ> table) { dataSet_ = std::move(table); }
  bool DataReady() const noexcept { return dataReady_; }
  void SetDataReady(bool ready) noexcept { dataReady_ = ready; }
  const std::shared_ptr<TLifaGraphHierNavObject>& NavCell() const noexcept { return navCell_; }
  // Also makes the cell's table (computed now when it was not) the DataSet.
  void SetNavCell(std::shared_ptr<TLifaGraphHierNavObject> cell);
  uint8_t VariableGraphSort() const noexcept { return variableGraphSort_; }
  void SetVariableGraphSort(uint8_t value) noexcept { variableGraphSort_ = value; }

  bool Grouping() const noexcept { return grouping_; }
  // Prepares the chart again.
  void SetGrouping(bool grouping);

  const std::shared_ptr<TVqScrollBar>& ObservationBar() const noexcept { return observationBar_; }
  const std::shared_ptr<TVqScrollBar>& ObjectBar() const noexcept { return objectBar_; }
  // The bar's scrolls fill the chart.
  void SetObservationBar(std::shared_ptr<TVqScrollBar> bar);
  void SetObjectBar(std::shared_ptr<TVqScrollBar> bar);
  int16_t VisibleObservation() const noexcept { return visibleObservation_; }
  int16_t VisibleObjects() const noexcept { return visibleObjects_; }
  // Store the count, give it to the bar, and fill.
  void SetVisibleObservation(int16_t count);
  void SetVisibleObjects(int16_t count);

  const std::string& SortFields() const noexcept { return sortFields_; }
  void SetSortFields(std::string_view fields) { sortFields_ = std::string(fields); }
  const std::shared_ptr<TVqXVarObj>& XVariables() const noexcept { return xVariables_; }
  void SetXVariables(std::shared_ptr<TVqXVarObj> variables) { xVariables_ = std::move(variables); }
  const std::shared_ptr<TVqYVarObj>& YVariables() const noexcept { return yVariables_; }
  void SetYVariables(std::shared_ptr<TVqYVarObj> variables) { yVariables_ = std::move(variables); }

  // One row per distinct time value (TimeTable) or entity value (KeyTable):
  // "_RowId_", "_Rows_", "_RowStart_", "_RowEnd_", and "_DateTime_" (18
  // characters) or "_KeyField_" (64).
  TRxMemoryDataVQ& TimeTable() const { return *timeTable_; }
  TRxMemoryDataVQ& KeyTable() const { return *keyTable_; }

protected:
  // A 1-based window of positions; empty when From > To.
  struct Window {
    int32_t From = 1;
    int32_t To = 0;
    int32_t Count() const noexcept { return To >= From ? To - From + 1 : 0; }
  };

  // Suspends the chart's repainting while it lives.
  class RepaintSuspended {
  public:
    explicit RepaintSuspended(ChartSurface& chart) : chart_(chart), repaint_(chart.Repaint()) { chart.Repaint(false); }
    ~RepaintSuspended() { chart_.Repaint(repaint_); }
    RepaintSuspended(const RepaintSuspended&) = delete;
    RepaintSuspended& operator=(const RepaintSuspended&) = delete;

  private:
    ChartSurface& chart_;
    bool repaint_;
  };

  // Sorts DataSet on SortFields and fills the label tables asked for with
  // the runs of each distinct value (letter case aside), in the sorted
  // order. A TimeVar or NetVar that is no field of DataSet raises.
  void BuildLabelTables(bool withTime, bool withKey);
  // Every data point 0 and not empty.
  void ClearChartData();
  void SetAxisLabelFonts(int32_t axisId, bool flag, double size);
  void RecreateTimeTable();
  void RecreateKeyTable();

  // The bar's window cut to its range and to 1..`records`; empty when the
  // range is not valid (a hidden bar keeps a stale window).
  static Window WindowOf(const TVqScrollBar& bar, int32_t records);
  // "_RowStart_".."_RowEnd_" of a label or group table's record at the
  // 1-based position, cut to 1..`records`; empty outside the table.
  static Window RunOf(TRxMemoryDataVQ& labels, int32_t position, int32_t records);
  // Set a bar's range to a run (an empty run hides the bar).
  static void SetBarRange(TVqScrollBar& bar, const Window& window);

  int32_t Records() const { return dataSet_ ? dataSet_->RecordCount() : 0; }

  bool locked_ = false;

private:
  static std::shared_ptr<TRxMemoryDataVQ> NewLabelTable(std::string_view valueField, int32_t size);
  TVqScrollBar::NotifyEvent ScrollHandler();

  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);

  std::shared_ptr<ChartSurface> chart_;
  std::shared_ptr<TRxMemoryDataVQ> dataSet_;
  std::shared_ptr<TLifaGraphHierNavObject> navCell_;
  bool dataReady_ = false;
  bool grouping_ = false;
  uint8_t variableGraphSort_ = 0;
  std::shared_ptr<TVqScrollBar> observationBar_;
  std::shared_ptr<TVqScrollBar> objectBar_;
  int16_t visibleObservation_ = 24;
  int16_t visibleObjects_ = 12;
  std::string sortFields_;
  std::shared_ptr<TVqXVarObj> xVariables_;
  std::shared_ptr<TVqYVarObj> yVariables_;
  std::shared_ptr<TRxMemoryDataVQ> timeTable_;
  std::shared_ptr<TRxMemoryDataVQ> keyTable_;
};

}  // namespace plotpanel
