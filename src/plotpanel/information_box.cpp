/*
 * Shows a text in an information box whose answer is ignored.
 */
#include "plotpanel/information_box.hpp"

#include "runtime/ui.hpp"

namespace plotpanel {

void ShowInformation(std::string_view text) {
  runtime::ui::MsgBox(text, runtime::ui::vbOKOnly | runtime::ui::vbInformation, "Information");
}

}  // namespace plotpanel
