/*
 * Builds a small form dialog from a copy of the chart settings and reads the edited values back
 * out of its widgets. AskChartSettings runs it modally on the stack and calls Settings() after
 * exec() returns, while the fields still exist. The caller's settings are never written to.
 */
#include "plotpanel_qt/qt_chart_dialogs.hpp"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace plotpanel_qt {

ChartSettingsDialog::ChartSettingsDialog(Kind kind, const plotpanel::ChartSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setWindowTitle(kind == Kind::Wizard ? "Chart wizard" : "Chart designer");
  auto* form = new QFormLayout(this);
  type_ = new QComboBox(this);
  // In the order of the chart type values.
  type_->addItems({"3D bar", "2D bar", "3D line", "2D line"});
  // The list has four entries, so 0 to 3 select a row; a value such as 7 gives -1, which leaves
  // the box without a selection.
  type_->setCurrentIndex(settings.ChartType >= 0 && settings.ChartType < type_->count() ? settings.ChartType : -1);
  form->addRow("Chart type", type_);
  if (kind == Kind::Designer) {
    title_ = new QLineEdit(QString::fromStdString(settings.Title), this);
    form->addRow("Title", title_);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

plotpanel::ChartSettings ChartSettingsDialog::Settings() const {
  plotpanel::ChartSettings settings = settings_;
  // Without a selection the original ChartType is kept, even one outside the list.
  if (type_->currentIndex() >= 0) settings.ChartType = type_->currentIndex();
  // The wizard has no title field, so its Title passes through unchanged.
  if (title_) settings.Title = title_->text().toStdString();
  return settings;
}

std::optional<plotpanel::ChartSettings> AskChartSettings(ChartSettingsDialog::Kind kind,
                                                         const plotpanel::ChartSettings& settings, QWidget* parent) {
  ChartSettingsDialog dialog(kind, settings, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Settings();
}

}  // namespace plotpanel_qt
