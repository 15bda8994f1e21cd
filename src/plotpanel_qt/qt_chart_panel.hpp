// The chart panel on Qt Widgets: a widget that shows a TVQChart model and
// hands the user's input back to it, with no logic of its own. The tool bar
// mirrors the panel's buttons (icons drawn here), the chart area is painted
// by the renderer at the model's chart layout, the two scroll bars follow
// their TVqScrollBar models, the splitter line, the data grid's rows, group
// rows and footers, and the status bar's three panels sit where the model
// puts them. Resizing the widget resizes the panel (which may refuse);
// Ctrl+C goes to the panel's shortcut handler; mouse buttons released over
// the chart or the grid go to the panel as its window's would. The chart's
// and the grid's printing go through Qt's print support while it lives.
//
//   plotpanel::TVQChart panel;
//   plotpanel_qt::QtChartPanel widget(panel);
//   widget.resize(800, 600);
//   widget.show();
//   ...                 // calls on the model
//   widget.Refresh();   // shows what the model holds now
#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "plotpanel/tvq_chart.hpp"
#include "plotpanel_qt/qt_chart_printing.hpp"

class QAction;
class QLabel;
class QScrollBar;
class QToolBar;
class QTreeWidget;

namespace plotpanel_qt {

class QtDataGrid;

class QtChartPanel : public QWidget {
public:
  explicit QtChartPanel(plotpanel::TVQChart& panel, QWidget* parent = nullptr);
  ~QtChartPanel() override;

  plotpanel::TVQChart& Panel() const noexcept { return panel_; }
  // Shows the model's state: buttons, layout, bars, grid and status.
  void Refresh();

  // The children, for tests.
  QToolBar* ToolBar() const noexcept { return toolBar_; }
  QWidget* ChartView() const noexcept { return chartView_; }
  QScrollBar* HorzBar() const noexcept { return horzBar_; }
  QScrollBar* VertBar() const noexcept { return vertBar_; }
  QWidget* Splitter() const noexcept { return splitter_; }
  QTreeWidget* Grid() const noexcept;
  QtDataGrid* GridView() const noexcept { return grid_; }
  QWidget* StatusBar() const noexcept { return statusBar_; }
  const std::vector<QLabel*>& StatusLabels() const noexcept { return statusLabels_; }
  // The tool bar's actions left to right, one per button of the model.
  const std::vector<QAction*>& Actions() const noexcept { return actions_; }
  // The chart's and the grid's printing.
  PanelPrinting& Printing() const noexcept { return *printing_; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  class ChartArea;
  void BuildToolBar();
  // Runs what the user's input asks of the model; a failure is shown in a
  // message box, as the platform shows an event handler's error.
  template <class F>
  void Handle(F&& step);
  void RefreshBar(QScrollBar& widget, const plotpanel::TVqScrollBar& model, const plotpanel::ControlLayout& layout);

  plotpanel::TVQChart& panel_;
  std::unique_ptr<PanelPrinting> printing_;
  QToolBar* toolBar_ = nullptr;
  QWidget* chartView_ = nullptr;
  QScrollBar* horzBar_ = nullptr;
  QScrollBar* vertBar_ = nullptr;
  QWidget* splitter_ = nullptr;
  QtDataGrid* grid_ = nullptr;
  QWidget* statusBar_ = nullptr;
  std::vector<QLabel*> statusLabels_;
  std::vector<QAction*> actions_;
  bool refreshing_ = false;
};

// A key's state as the panel's shortcut handler takes it: 1 Shift, 2 Ctrl,
// 4 Alt.
int32_t ShiftState(Qt::KeyboardModifiers modifiers);

}  // namespace plotpanel_qt
