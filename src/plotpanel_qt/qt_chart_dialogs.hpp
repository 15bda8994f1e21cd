// The chart's wizard (chart type) and designer (chart type and title) as Qt
// dialogs. The chart's Qt host opens them modally; OK gives the edited
// settings back to the chart, Cancel nothing.
#pragma once

#include <QDialog>

#include <optional>

#include "plotpanel/chart_surface.hpp"

class QComboBox;
class QLineEdit;

namespace plotpanel_qt {

class ChartSettingsDialog : public QDialog {
public:
  enum class Kind { Wizard, Designer };
  ChartSettingsDialog(Kind kind, const plotpanel::ChartSettings& settings, QWidget* parent = nullptr);

  // The settings as the dialog's fields hold them.
  plotpanel::ChartSettings Settings() const;

  QComboBox* TypeBox() const noexcept { return type_; }
  // Only in the designer.
  QLineEdit* TitleEdit() const noexcept { return title_; }

private:
  plotpanel::ChartSettings settings_;
  QComboBox* type_ = nullptr;
  QLineEdit* title_ = nullptr;
};

// Opens the dialog modally: its settings after OK, nothing after Cancel.
std::optional<plotpanel::ChartSettings> AskChartSettings(ChartSettingsDialog::Kind kind,
                                                         const plotpanel::ChartSettings& settings, QWidget* parent);

}  // namespace plotpanel_qt
