// The chart control's information box: a text with an OK button, shown
// through the thread's presenter, as every box the control shows about a
// table it could not build or a setting it could not read.
#pragma once

#include <string_view>

namespace plotpanel {

void ShowInformation(std::string_view text);

}  // namespace plotpanel
