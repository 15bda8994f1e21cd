// The chart template text: the chart's saved state as two hexadecimal digits
// per byte, as the page and saved reports keep it.
//
//   std::string text;
//   TemplateToHex(chart, text);     // at most 24 rows of the grid
//   HexToTemplate(other, text);     // other now looks like chart
#pragma once

#include <string>
#include <string_view>

#include "plotpanel/chart_surface.hpp"

namespace plotpanel {

// The text of the chart's state with the grid cut to its first 24 rows, upper
// case; the chart itself keeps all its rows.
void TemplateToHex(ChartSurface& chart, std::string& text);

// Loads the state the text encodes. Its last two pairs are not decoded (the
// state's padding), nor a trailing odd character; five characters or fewer
// load nothing. The first pair that is not hexadecimal is reported in an
// information box ("Pos = <index>,Byte=<pair>") and the template refused with
// errBadChartState; a state the chart refuses raises its error. Either way
// the chart stays as it was. Returns true otherwise.
bool HexToTemplate(ChartSurface& chart, std::string_view text);

}  // namespace plotpanel
