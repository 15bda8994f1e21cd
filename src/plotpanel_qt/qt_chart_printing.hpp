// The chart panel's printing through Qt's print support: the chart on one
// page, the data grid's rows over as many pages as they need, and the
// chart's host that asks with the print and page setup dialogs. With an
// output file set, printing writes a PDF there without asking (the host
// program and the tests use it). No printer and no output file raise the
// platform's printer error (484).
#pragma once

#include <QString>

#include <memory>

#include "plotpanel/chart_surface.hpp"
#include "plotpanel/data_grid.hpp"

class QPrinter;
class QWidget;

namespace plotpanel_qt {

// The chart scaled into the page's printable area.
void PrintChart(const plotpanel::ChartSurface& chart, QPrinter& printer);
// The grid's header, rows (group rows included) and footers, a page at a time.
void PrintGrid(const plotpanel::DataGrid& grid, QPrinter& printer);

// One printer for a panel's chart and grid, so a page setup holds for both.
class PanelPrinting {
public:
  PanelPrinting();
  ~PanelPrinting();
  PanelPrinting(const PanelPrinting&) = delete;
  PanelPrinting& operator=(const PanelPrinting&) = delete;

  // Where printing goes without a dialog: a PDF file; empty: the dialogs.
  void OutputFile(const QString& path);
  const QString& OutputFile() const noexcept { return outputFile_; }

  void Chart(const plotpanel::ChartSurface& chart, const plotpanel::ChartPrintRequest& request, QWidget* parent);
  void Grid(const plotpanel::DataGrid& grid, plotpanel::GridPrintRequest request, QWidget* parent);

private:
  // False when the user cancelled the dialog.
  bool Prepare(QWidget* parent);

  std::unique_ptr<QPrinter> printer_;
  QString outputFile_;
};

// The chart's host: printing through a panel's printing, the wizard and the
// designer as Qt dialogs.
class QtChartHost : public plotpanel::ChartHost {
public:
  QtChartHost(const plotpanel::ChartSurface& chart, PanelPrinting& printing, QWidget* parent)
      : chart_(chart), printing_(printing), parent_(parent) {}
  void Print(const plotpanel::ChartPrintRequest& request) override { printing_.Chart(chart_, request, parent_); }
  std::optional<int32_t> AskChartType(int32_t current) override;
  std::optional<plotpanel::ChartSettings> EditSettings(const plotpanel::ChartSettings& settings) override;

private:
  const plotpanel::ChartSurface& chart_;
  PanelPrinting& printing_;
  QWidget* parent_;
};

}  // namespace plotpanel_qt
