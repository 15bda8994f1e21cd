/*
 * Prints the chart or the data grid through one QPrinter that PanelPrinting owns, and answers the
 * chart's requests for settings with Qt dialogs. Chart and Grid first settle where the output
 * goes, by a set output file or by asking the user, and then call PrintChart or PrintGrid to draw
 * the pages. While an output file is set no dialog opens, neither for printing nor for page setup
 * or preview. Missing printers and a printer that does not start are raised as platform errors for
 * the caller to show.
 */
#include "plotpanel_qt/qt_chart_printing.hpp"

#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "plotpanel_qt/chart_renderer.hpp"
#include "plotpanel_qt/qt_chart_dialogs.hpp"
#include "runtime/com_error.hpp"

namespace plotpanel_qt {

namespace {

QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

[[noreturn]] void PrinterError(const char* source) {
  runtime::RaisePlatformError(runtime::errPrinterInformation, source);
}

}  // namespace

void PrintChart(const plotpanel::ChartSurface& chart, QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) PrinterError("PrintChart");
  const QRectF page = printer.pageRect(QPrinter::DevicePixel);
  // The chart is laid out at screen size and scaled onto the page.
  const double scale = std::min(page.width() / 800.0, page.height() / 600.0);
  painter.scale(scale, scale);
  // The chart gets the page's full width and at most three quarters of it as height. A 4800 by
  // 6600 page has scale min(6, 11) = 6 and a chart of 800 by 600, not 800 by 1100.
  Paint(chart, painter, QSizeF(page.width() / scale, std::min(page.height() / scale, page.width() / scale * 0.75)));
  painter.end();
}

void PrintGrid(const plotpanel::DataGrid& grid, QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) PrinterError("PrintGrid");
  const QRectF page = printer.pageRect(QPrinter::DevicePixel);
  QFont font("Sans Serif");
  font.setPointSizeF(9);
  painter.setFont(font);
  // Measured after the font is set on the painter, so the height is in the printer's own pixels.
  const double line = painter.fontMetrics().height() * 1.3;
  std::vector<QStringList> rows;
  QStringList header;
  for (const plotpanel::GridColumn& column : grid.Columns()) {
    if (column.Visible) header << ToQt(column.Caption);
  }
  for (const std::string& row : grid.RowTexts()) rows.push_back(ToQt(row).split('|'));
  if (grid.ShowFooter()) {
    QStringList footers;
    for (const std::string& footer : grid.FooterTexts()) footers << ToQt(footer);
    rows.push_back(footers);
  }
  // At least 1, so that a grid without visible columns does not divide by zero.
  const double columnWidth = page.width() / std::max<qsizetype>(header.size(), 1);
  auto drawRow = [&](const QStringList& cells, double y, bool bold) {
    QFont rowFont = font;
    rowFont.setBold(bold);
    painter.setFont(rowFont);
    for (qsizetype k = 0; k < cells.size(); ++k) {
      // A row of one cell, such as a group row, may run over the whole page width.
      const QRectF cell(static_cast<double>(k) * columnWidth, y, cells.size() == 1 ? page.width() : columnWidth, line);
      painter.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, cells[k]);
    }
  };
  double y = 0;
  drawRow(header, y, true);
  y += line;
  for (const QStringList& row : rows) {
    // A row that would cross the bottom edge starts a new page under a repeated header. With a
    // height of 1000 and lines of 60, the header and 15 rows fit: the next row would end at 1020.
    if (y + line > page.height()) {
      if (!printer.newPage()) PrinterError("PrintGrid");
      y = 0;
      drawRow(header, y, true);
      y += line;
    }
    drawRow(row, y, false);
    y += line;
  }
  painter.end();
}

PanelPrinting::PanelPrinting() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

PanelPrinting::~PanelPrinting() = default;

// A path switches to PDF output without dialogs; an empty path goes back to the system's printers.
void PanelPrinting::OutputFile(const QString& path) {
  outputFile_ = path;
  printer_->setOutputFormat(path.isEmpty() ? QPrinter::NativeFormat : QPrinter::PdfFormat);
  printer_->setOutputFileName(path);
}

// True means that printer_ is ready to draw on; false means that the user cancelled, and nothing
// is printed. The dialog writes the user's choices into printer_, where they stay for later
// prints.
bool PanelPrinting::Prepare(QWidget* parent) {
  if (!outputFile_.isEmpty()) return true;
  if (QPrinterInfo::availablePrinters().isEmpty()) PrinterError("Printer");
  QPrintDialog dialog(printer_.get(), parent);
  return dialog.exec() == QDialog::Accepted;
}

void PanelPrinting::Chart(const plotpanel::ChartSurface& chart, const plotpanel::ChartPrintRequest& request,
                          QWidget* parent) {
  if (request.What == plotpanel::ChartPrintRequest::Kind::Setup) {
    // Page setup belongs to a real printer, so it is skipped while output goes to a file.
    if (!outputFile_.isEmpty()) return;
    if (QPrinterInfo::availablePrinters().isEmpty()) PrinterError("Printer");
    QPageSetupDialog(printer_.get(), parent).exec();
    return;
  }
  if (!Prepare(parent)) return;
  printer_->setDocName(ToQt(request.Title));
  PrintChart(chart, *printer_);
}

void PanelPrinting::Grid(const plotpanel::DataGrid& grid, plotpanel::GridPrintRequest request, QWidget* parent) {
  switch (request) {
    case plotpanel::GridPrintRequest::PrintWithDialog:
      if (Prepare(parent)) PrintGrid(grid, *printer_);
      return;
    case plotpanel::GridPrintRequest::PageSetup:
      if (!outputFile_.isEmpty()) return;
      if (QPrinterInfo::availablePrinters().isEmpty()) PrinterError("Printer");
      QPageSetupDialog(printer_.get(), parent).exec();
      return;
    case plotpanel::GridPrintRequest::Preview: {
      // Without a dialog the preview's pages go to the output file.
      if (!outputFile_.isEmpty()) {
        PrintGrid(grid, *printer_);
        return;
      }
      // The preview asks for its pages through paintRequested, again whenever its settings change,
      // so the grid is drawn anew each time. Capturing it by reference is enough because exec
      // returns only when the preview is closed.
      QPrintPreviewDialog preview(printer_.get(), parent);
      QObject::connect(&preview, &QPrintPreviewDialog::paintRequested,
                       [&grid](QPrinter* printer) {
                         try {
                           PrintGrid(grid, *printer);
                         } catch (const std::exception&) {  // the preview shows what was drawn
                         }
                       });
      preview.exec();
      return;
    }
  }
}

// Opens the wizard on the chart's settings with the type replaced by the caller's, and hands back
// the type alone. A cancelled dialog gives nullopt.
std::optional<int32_t> QtChartHost::AskChartType(int32_t current) {
  plotpanel::ChartSettings settings = chart_.Settings();
  settings.ChartType = current;
  const auto chosen = AskChartSettings(ChartSettingsDialog::Kind::Wizard, settings, parent_);
  if (!chosen) return std::nullopt;
  return chosen->ChartType;
}

// Returns the type and title together, and leaves it to the caller to apply them.
std::optional<plotpanel::ChartSettings> QtChartHost::EditSettings(const plotpanel::ChartSettings& settings) {
  return AskChartSettings(ChartSettingsDialog::Kind::Designer, settings, parent_);
}

}  // namespace plotpanel_qt
