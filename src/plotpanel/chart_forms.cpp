/*
 * Keeps one set of form windows per thread and shows the about box and the data view through it,
 * or as plain text boxes on the thread's presenter when none is installed. Both show functions
 * fill the form with FormShow first, then mark it visible for the length of the modal call and
 * hidden after it.
 */
#include "plotpanel/chart_forms.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "plotpanel/tfm_about.hpp"
#include "plotpanel/tfm_show_graph_data.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"

namespace plotpanel {

namespace {

thread_local std::unique_ptr<ChartForms> tForms;

runtime::ui::Dialog CloseOnlyBox(std::string title, std::string text, std::string button) {
  runtime::ui::Dialog dialog;
  dialog.Title = std::move(title);
  dialog.Text = std::move(text);
  dialog.Buttons = {runtime::ui::DialogButton{std::move(button), runtime::ui::vbOK, false}};
  // Index 0 is the only button, so the default and the cancel answer both come back as vbOK.
  dialog.DefaultButton = 0;
  dialog.CancelButton = 0;
  return dialog;
}

}  // namespace

ChartForms* CurrentChartForms() { return tForms.get(); }

std::unique_ptr<ChartForms> SetChartForms(std::unique_ptr<ChartForms> forms) {
  // After the swap the parameter holds the previous forms; a caller that drops the result destroys
  // them.
  std::swap(forms, tForms);
  return forms;
}

void ShowAboutModal(TfmAbout& form) {
  form.FormShow();
  form.Visible = true;
  if (ChartForms* forms = CurrentChartForms()) {
    forms->ShowAbout(form);
  } else {
    runtime::ui::CurrentPresenter().Show(
        CloseOnlyBox(form.Caption,
                     form.NameLabel + "\r\n" + form.NoticeLabel + "\r\n" + form.VersionLabel + "\r\n" +
                         form.HomePageLabel + " " + form.LinkLabel,
                     "OK"));
  }
  form.Visible = false;
}

void ShowDataModal(TfmShowGraphData& form) {
  form.FormShow(DataViewTextWidth);
  form.Visible = true;
  if (ChartForms* forms = CurrentChartForms()) {
    forms->ShowData(form);
  } else {
    std::string text;
    for (int32_t row = 0; row < form.RowCount(); ++row) {
      for (int32_t column = 0; column < form.ColCount(); ++column) {
        if (column > 0) text += '\t';
        text += form.Cell(column, row);
      }
      text += "\r\n";
    }
    runtime::ui::CurrentPresenter().Show(CloseOnlyBox(form.Caption, text, "Close"));
  }
  form.Visible = false;
}

int32_t DataViewTextWidth(std::string_view text) {
  const runtime::ui::Screen& screen = runtime::ui::CurrentWindowSystem().GetScreen();
  const runtime::ui::Font font{"Courier New", 8, false};
  // The width is converted from twips: 105 twips at 15 per pixel give 7 pixels, with halves
  // rounded away from zero.
  return static_cast<int32_t>(std::lround(screen.TextWidth(text, font) / screen.TwipsPerPixelX()));
}

}  // namespace plotpanel
