// Where the chart panel's forms are shown: a GUI installs ChartForms for its
// thread (plotpanel_qt does) and draws the settings dialog, the about box and
// the data view from their models. Without one the settings dialog stays a
// model, and the about box and the data view are shown as boxes through the
// thread's presenter.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace plotpanel {

class TfmAbout;
class TfmDataProperties;
class TfmShowGraphData;

class ChartForms {
public:
  virtual ~ChartForms() = default;
  // Shows the dialog's window without waiting; its controls call the model.
  virtual void ShowSettings(TfmDataProperties& form) = 0;
  // Modal: return when the user closed the form.
  virtual void ShowAbout(TfmAbout& form) = 0;
  virtual void ShowData(TfmShowGraphData& form) = 0;
};

// The calling thread's; nothing when none is installed.
ChartForms* CurrentChartForms();
// Installs one for the calling thread (empty: none) and hands back the
// previous one.
std::unique_ptr<ChartForms> SetChartForms(std::unique_ptr<ChartForms> forms);

// Shows them modally, through the installed forms or the presenter.
void ShowAboutModal(TfmAbout& form);
void ShowDataModal(TfmShowGraphData& form);

// A text's width in pixels in the data view's font, by the thread's screen.
int32_t DataViewTextWidth(std::string_view text);

}  // namespace plotpanel
