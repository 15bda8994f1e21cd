// The chart control's about box as a model: its labels, the home page link
// that underlines under the mouse, and an OK button. The panel's "About"
// items show it modally (chart_forms.hpp) and free it.
#pragma once

#include <string>

namespace plotpanel {

class TfmAbout {
public:
  enum class Cursor { Arrow, HandPoint };

  std::string Caption = "About Plotpanel";
  std::string NameLabel = "Plotpanel chart control";
  std::string NoticeLabel = "Chart and table control for network performance data.";
  std::string VersionLabel;
  std::string HomePageLabel = "Home page:";
  std::string LinkLabel = "https://nerimo.example/plotpanel";
  bool LinkUnderlined = false;
  Cursor LinkCursor = Cursor::Arrow;
  bool Visible = false;

  void FormShow() { VersionLabel = "Version: 0.1.0.31"; }
  void Label2MouseEnter() {
    LinkUnderlined = true;
    LinkCursor = Cursor::HandPoint;
  }
  void Label2MouseLeave() {
    LinkUnderlined = false;
    LinkCursor = Cursor::Arrow;
  }
  void Label2Click() {}
};

}  // namespace plotpanel
