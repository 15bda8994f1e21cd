// The images of the panel's tool buttons, drawn here as SVG (16 by 16) and
// rendered at the sizes a tool bar asks for.
//
//   action->setIcon(plotpanel_qt::ToolIcon(button.ImageName()));
#pragma once

#include <QIcon>
#include <string_view>

namespace plotpanel_qt {

// The SVG of a button image by its name ("CHART", "PRINT", ...); empty for a
// name without one.
std::string_view ToolIconSvg(std::string_view imageName);
// The image as an icon; a null icon for a name without one.
QIcon ToolIcon(std::string_view imageName);

}  // namespace plotpanel_qt
