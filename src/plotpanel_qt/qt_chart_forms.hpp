// The chart panel's forms on Qt Widgets (plotpanel/chart_forms.hpp): the
// settings dialog as a non-modal window over its model, the about box and
// the data view as modal dialogs. The windows only show their models and
// call their event members. A program installs them for its GUI thread:
//
//   plotpanel::SetChartForms(std::make_unique<plotpanel_qt::QtChartForms>());
#pragma once

#include <QPointer>

#include <map>

#include "plotpanel/chart_forms.hpp"

class QDialog;

namespace plotpanel_qt {

class QtChartForms : public plotpanel::ChartForms {
public:
  ~QtChartForms() override;

  // One window per dialog model, made on first use, shown again after.
  void ShowSettings(plotpanel::TfmDataProperties& form) override;
  void ShowAbout(plotpanel::TfmAbout& form) override;
  void ShowData(plotpanel::TfmShowGraphData& form) override;

  // The settings window of the model; nothing before it was shown.
  QDialog* SettingsWindow(const plotpanel::TfmDataProperties& form) const;

private:
  std::map<plotpanel::TfmDataProperties*, QPointer<QDialog>> settings_;
};

}  // namespace plotpanel_qt
