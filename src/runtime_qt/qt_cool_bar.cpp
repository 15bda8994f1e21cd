/*
 * Keeps a main window's tool bars in step with an ordered list of bands. The constructor reads the
 * bars' places into bands and leaves the window as it is. From then on control runs the other way:
 * a call by name on the bands changes the in-memory list first, then the whole top area is rebuilt
 * from it.
 */
#include "runtime_qt/qt_cool_bar.hpp"

#include <QMainWindow>
#include <QToolBar>

#include <algorithm>

#include "runtime/ascii.hpp"
#include "runtime/object.hpp"

namespace runtime_qt {
namespace {

// The window's tool bars at the top, row by row, left to right; those the
// bands took off the window (no area now) count too.
std::vector<QToolBar*> TopToolBars(QMainWindow* window) {
  std::vector<QToolBar*> bars;
  for (QToolBar* bar : window->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
    const Qt::ToolBarArea area = window->toolBarArea(bar);
    if (area == Qt::TopToolBarArea || area == Qt::NoToolBarArea) bars.push_back(bar);
  }
  // A shared y means the same row. The stable sort keeps child order for bars at equal positions.
  std::stable_sort(bars.begin(), bars.end(), [](const QToolBar* a, const QToolBar* b) {
    return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
  });
  return bars;
}

}  // namespace

// Reads lay the bars out again too; if the base call throws, the layout is left alone.
runtime::Variant QtCoolBands::Invoke(std::string_view member, std::vector<runtime::Variant>& args) {
  runtime::Variant result = InMemoryCoolBands::Invoke(member, args);
  Apply();
  return result;
}

void QtCoolBands::Apply() const {
  if (!window_) return;
  const std::vector<QToolBar*> present = TopToolBars(window_);
  for (QToolBar* bar : present) {
    if (window_->toolBarArea(bar) == Qt::NoToolBarArea) continue;
    // The break goes first, as it is found through the bar's place in the layout. Removed bars
    // stay children of the window, so the pointers in present remain valid.
    window_->removeToolBarBreak(bar);
    window_->removeToolBar(bar);
  }
  bool first = true;
  for (const auto& band : Items()) {
    const auto found = std::find_if(present.begin(), present.end(), [&](const QToolBar* bar) {
      return runtime::EqualsIgnoreCase(bar->objectName().toStdString(), band->Key);
    });
    if (found == present.end()) continue;
    // Placed bands A, B and C, with NewRow on A and C, give the rows A B and C: the first one
    // placed needs no break.
    if (band->NewRow && !first) window_->addToolBarBreak(Qt::TopToolBarArea);
    // Removing a bar hid it, so visibility is set after it is back.
    window_->addToolBar(Qt::TopToolBarArea, *found);
    (*found)->setVisible(band->Visible);
    first = false;
  }
}

QtCoolBar::QtCoolBar(QMainWindow* window) : bands_(std::make_shared<QtCoolBands>(window)) {
  if (window == nullptr) return;
  int lastRow = -1;
  for (QToolBar* bar : TopToolBars(window)) {
    // Bars at y 0, 0 and 26 give false, false, true.
    const bool newRow = lastRow >= 0 && bar->y() != lastRow;
    lastRow = bar->y();
    bands_->AddBand(bar->objectName().toStdString(), !bar->isHidden(), newRow);
  }
}

runtime::Variant QtCoolBar::Invoke(std::string_view member, std::vector<runtime::Variant>& args) {
  if (runtime::SameName(member, "Bands") && args.empty()) return runtime::Variant(bands_);
  return Object::Invoke(member, args);
}

}  // namespace runtime_qt
