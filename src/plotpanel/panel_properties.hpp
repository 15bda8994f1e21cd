// The properties of the panel's own window that the control passes through
// unchanged: kept here, applied by the widget that shows the panel. Defaults
// are those of a fresh panel window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace plotpanel {

enum TxAlignment : int32_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum TxBevelCut : int32_t { bvNone = 0, bvLowered = 1, bvRaised = 2, bvSpace = 3 };
enum TxBorderStyle : int32_t { bsNone = 0, bsSingle = 1 };
enum TxDragMode : int32_t { dmManual = 0, dmAutomatic = 1 };
enum TxMouseButton : int32_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

// The button face colour of the platform's system colours.
constexpr int32_t clBtnFace = static_cast<int32_t>(0x8000000Fu);
// The drag pointer.
constexpr int16_t crDrag = -12;

struct PanelFont {
  std::string Name = "MS Sans Serif";
  double Size = 8;  // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Strikethrough = false;
  int16_t Charset = 1;  // the default character set

  bool operator==(const PanelFont&) const = default;
};

struct PanelProperties {
  TxAlignment Alignment = taCenter;
  bool AutoSize = false;
  TxBevelCut BevelInner = bvNone;
  TxBevelCut BevelOuter = bvRaised;
  TxBorderStyle BorderStyle = bsNone;
  std::string Caption;
  int32_t Color = clBtnFace;  // an OLE colour
  bool Ctl3D = true;
  bool UseDockManager = false;
  bool DockSite = false;
  int16_t DragCursor = crDrag;
  TxDragMode DragMode = dmManual;
  bool Enabled = true;
  bool FullRepaint = true;
  // Shared, so that a font object handed to the page stays bound to it.
  std::shared_ptr<PanelFont> Font = std::make_shared<PanelFont>();
  bool Locked = false;
  bool ParentBackground = false;
  bool ParentColor = false;
  bool ParentCtl3D = true;
  bool Visible = true;
  bool DoubleBuffered = false;
  bool SubComponent = false;
};

}  // namespace plotpanel
