/*
 * Keeps twenty toolbar images as SVG text, joined from string literals at compile time, and turns
 * one into a QIcon on request. ToolIconSvg walks the table for a name; ToolIcon parses the text it
 * gets back and paints it at three sizes. A name without an entry comes through as empty text and
 * ends as a null icon. Nothing is cached, so every ToolIcon call for a known name parses and
 * paints anew.
 */
#include "plotpanel_qt/tool_icons.hpp"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <array>
#include <utility>

namespace plotpanel_qt {

namespace {

// One look for all: dark outlines, a blue accent, paper white.
#define SVG_OPEN R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="none" stroke="#33414e" stroke-width="1.2" stroke-linecap="round" stroke-linejoin="round">)"
// The argument must be a string literal, because the pieces are joined as neighbouring literals.
// ARROW closes the svg element itself; an entry that starts with SVG_OPEN has to write the closing
// tag on its own.
#define ARROW(path) SVG_OPEN R"(<path d=")" path R"(" fill="#2f6db5" stroke="#1d4f8a"/></svg>)"

// A further entry needs a higher count here, or the array does not compile. The views point at
// literals, so what ToolIconSvg returns stays valid for the life of the program.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kIcons = {{
    {"RIGHT", ARROW("M2 6h7V3l5 5-5 5v-3H2z")},
    {"LEFT", ARROW("M14 6H7V3L2 8l5 5v-3h7z")},
    {"UP", ARROW("M6 14V7H3l5-5 5 5h-3v7z")},
    {"DOWN", ARROW("M6 2v7H3l5 5 5-5h-3V2z")},
    {"CHART", SVG_OPEN R"(<path d="M2 2v12h12"/><path d="M4 11l3-4 3 2 4-5" stroke="#2f6db5" stroke-width="1.6"/></svg>)"},
    {"TABULAR", SVG_OPEN R"(<rect x="1.5" y="2.5" width="13" height="11" fill="#fff"/><path d="M1.5 6h13M1.5 9.5h13M6 2.5v11M10.5 2.5v11"/><rect x="1.5" y="2.5" width="13" height="3.5" fill="#2f6db5" stroke="#33414e"/></svg>)"},
    {"PRINT", SVG_OPEN R"(<rect x="4" y="1.5" width="8" height="4" fill="#fff"/><rect x="1.5" y="5.5" width="13" height="6" rx="1" fill="#c9d3dc"/><rect x="4" y="9.5" width="8" height="5" fill="#fff"/><path d="M5.5 11.5h5M5.5 13h3"/></svg>)"},
    {"PREVIEW", SVG_OPEN R"(<path d="M2.5 1.5h7l3 3v10h-10z" fill="#fff"/><circle cx="8.5" cy="9" r="2.5" stroke="#2f6db5" stroke-width="1.4"/><path d="M10.3 10.8l3.2 3.2" stroke="#2f6db5" stroke-width="1.8"/></svg>)"},
    {"PROPERTIES", SVG_OPEN R"(<path d="M2 4h12M2 8h12M2 12h12"/><circle cx="5" cy="4" r="1.6" fill="#2f6db5"/><circle cx="10.5" cy="8" r="1.6" fill="#2f6db5"/><circle cx="7" cy="12" r="1.6" fill="#2f6db5"/></svg>)"},
    {"CHARTWIZARD", SVG_OPEN R"(<path d="M2.5 13.5l8-8" stroke-width="1.8"/><path d="M11.5 1.5l.7 1.8 1.8.7-1.8.7-.7 1.8-.7-1.8-1.8-.7 1.8-.7z" fill="#e3a21a" stroke="#b07a0c" stroke-width=".8"/><path d="M4 3v2M3 4h2M13 10v2M12 11h2" stroke="#e3a21a"/></svg>)"},
    {"CHARTSETTINGS", SVG_OPEN R"(<path d="M2 14h12"/><rect x="3" y="8" width="2.5" height="6" fill="#2f6db5"/><rect x="7" y="5" width="2.5" height="9" fill="#2f6db5"/><path d="M11 11.5l3.5-7.5 1 .5-3.5 7.5-1.5 1z" fill="#e3a21a" stroke="#b07a0c" stroke-width=".8"/></svg>)"},
    {"PRINTSETUP", SVG_OPEN R"(<rect x="3" y="1.5" width="7" height="3.5" fill="#fff"/><rect x="1" y="5" width="11" height="5.5" rx="1" fill="#c9d3dc"/><circle cx="11.5" cy="11.5" r="2.6" fill="#fff" stroke="#2f6db5" stroke-width="1.4"/><path d="M11.5 7.6v1.2M11.5 14.2v1.2M7.6 11.5h1.2M14.2 11.5h1.2" stroke="#2f6db5" stroke-width="1.4"/></svg>)"},
    {"AUTOWIDTH", SVG_OPEN R"(<path d="M1.5 2v12M14.5 2v12"/><path d="M4 8h8M6 5.5L3.5 8 6 10.5M10 5.5l2.5 2.5-2.5 2.5" stroke="#2f6db5" stroke-width="1.5"/></svg>)"},
    {"COLLAPSE", SVG_OPEN R"(<rect x="2.5" y="2.5" width="11" height="11" fill="#fff"/><path d="M5 8h6" stroke="#2f6db5" stroke-width="1.8"/></svg>)"},
    {"EXPAND", SVG_OPEN R"(<rect x="2.5" y="2.5" width="11" height="11" fill="#fff"/><path d="M5 8h6M8 5v6" stroke="#2f6db5" stroke-width="1.8"/></svg>)"},
    {"GROUP", SVG_OPEN R"(<rect x="1.5" y="1.5" width="6" height="3.5" fill="#2f6db5"/><path d="M3.5 5v8h3M3.5 9h3"/><rect x="7" y="7.5" width="7.5" height="3" fill="#fff"/><rect x="7" y="11.5" width="7.5" height="3" fill="#fff"/></svg>)"},
    {"FILTER", SVG_OPEN R"(<path d="M1.5 2.5h13l-5 6v5l-3 1.5v-6.5z" fill="#2f6db5" stroke="#1d4f8a"/></svg>)"},
    {"AUTOSUM", SVG_OPEN R"(<path d="M12.5 4V2H3.5l5 6-5 6h9v-2" stroke="#2f6db5" stroke-width="1.8"/></svg>)"},
    {"STATUSBAR", SVG_OPEN R"(<rect x="1.5" y="2.5" width="13" height="11" rx="1" fill="#fff"/><rect x="1.5" y="10.5" width="13" height="3" fill="#2f6db5"/><path d="M1.5 5h13"/></svg>)"},
    {"HELP", SVG_OPEN R"(<circle cx="8" cy="8" r="6.5" fill="#2f6db5" stroke="#1d4f8a"/><path d="M6 6.2a2 2 0 1 1 2.8 1.8c-.6.3-.8.7-.8 1.4" stroke="#fff" stroke-width="1.6"/><circle cx="8" cy="12" r=".9" fill="#fff" stroke="none"/></svg>)"},
}};

#undef ARROW
#undef SVG_OPEN

}  // namespace

std::string_view ToolIconSvg(std::string_view imageName) {
  for (const auto& [name, svg] : kIcons) {
    // The comparison is exact: "chart" does not find "CHART".
    if (name == imageName) return svg;
  }
  return {};
}

QIcon ToolIcon(std::string_view imageName) {
  const std::string_view svg = ToolIconSvg(imageName);
  if (svg.empty()) return {};
  // A string_view promises no terminating zero, so the length is passed along with the pointer.
  QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
  QIcon icon;
  // The drawing is 16 units wide, so the sides scale it by 1, 1.5 and 2: a stroke of 1.2 becomes
  // 2.4 pixels at 32.
  for (const int side : {16, 24, 32}) {
    QPixmap pixmap(side, side);
    // A new QPixmap has undefined content; without the fill, stray pixels could show around the
    // drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Without a target rectangle the drawing fills the painter's whole viewport, so one renderer
    // serves the three sizes.
    renderer.render(&painter);
    // Painting ends before the icon takes its copy, so that no painter is still active on the
    // pixmap.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace plotpanel_qt
