/*
 * Adds Toolbase's form windows and header sort arrows to the base Qt platform for as long as one
 * object lives. The constructor installs the base platform first, then swaps in the form windows
 * and keeps the previous ones. The destructor puts those back before the base platform is
 * destroyed. List views that are Qt's own get a function that turns a bitmap handle into an icon.
 */
#include "toolbase_qt/qt_platform.hpp"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPolygonF>

#include "runtime/list_view.hpp"
#include "runtime_qt/qt_list_views.hpp"
#include "toolbase/mlistviewutil.hpp"
#include "toolbase_qt/qt_form_windows.hpp"

namespace toolbase_qt {
namespace {

// The header sort arrows, bitmaps 101 to 104: one triangle for a single sort
// key, two for several; pointing up when ascending.
QIcon HeaderArrow(int32_t bitmap) {
  // Works back from the handle to its bitmap number. A zero or unknown handle yields an empty
  // icon.
  int32_t resource = 0;
  for (int32_t id = 101; id <= 104; ++id) {
    if (bitmap != 0 && toolbase::MListViewUtil::HeaderBitmapHandle(id) == bitmap) resource = id;
  }
  if (resource == 0) return {};
  const bool ascending = resource == 102 || resource == 104;
  const bool several = resource >= 103;
  QPixmap arrow(16, 16);
  arrow.fill(Qt::transparent);
  QPainter painter(&arrow);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QApplication::palette().color(QPalette::ButtonText));
  const auto triangle = [&](double top, double height) {
    // For an ascending triangle(4, 8) the tip is at 4 and the base at 12; descending swaps them.
    const double tip = ascending ? top : top + height;
    const double base = ascending ? top + height : top;
    painter.drawPolygon(QPolygonF({QPointF(3, base), QPointF(13, base), QPointF(8, tip)}));
  };
  if (several) {
    triangle(2, 5);
    triangle(9, 5);
  } else {
    triangle(4, 8);
  }
  // Painting must end before the pixmap is copied into the icon.
  painter.end();
  return QIcon(arrow);
}

}  // namespace

QtToolbasePlatform::QtToolbasePlatform()
    : runtime_(runtime_qt::InstallQtPlatform()),
      previousForms_(toolbase::SetFormWindows(std::make_unique<QtFormWindows>())) {
  if (auto* views = dynamic_cast<runtime_qt::QtListViews*>(&runtime::ui::CurrentListViews())) {
    views->HeaderBitmaps(HeaderArrow);
  }
}

QtToolbasePlatform::~QtToolbasePlatform() { toolbase::SetFormWindows(std::move(previousForms_)); }

std::unique_ptr<QtToolbasePlatform> InstallQtPlatform() { return std::make_unique<QtToolbasePlatform>(); }

}  // namespace toolbase_qt
