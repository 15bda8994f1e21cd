/*
 * Shows the tools' texts by filtering Qt's tooltip events on the widgets of their owners. AddTool
 * lets the in-memory table take the tool first, then puts the one shared filter on the owner's
 * widget. When a tooltip event comes, the filter turns the widget back into its window handle and
 * the pointer into client coordinates, and asks the tooltip windows for a text there. Create and
 * Destroy keep the list it goes through.
 */
#include "runtime_qt/qt_tooltip_windows.hpp"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

#include "runtime/window_frames.hpp"
#include "runtime_qt/qt_window_table.hpp"

namespace runtime_qt {

using runtime::ui::WindowHandle;

// Answers the tooltip events of the tools' owners.
class TooltipFilter : public QObject {
public:
  explicit TooltipFilter(QtTooltipWindows& tooltips) : tooltips_(tooltips) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) return false;
    QtWindowTable& table = QtWindowTable::Current();
    WindowHandle owner = table.HandleOf(widget);
    // A viewport without a handle of its own stands for its scroll area, whose handle the tools
    // carry.
    if (owner == 0) {
      if (auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget()); area && area->viewport() == widget) {
        owner = table.HandleOf(area);
      }
    }
    if (owner == 0) return false;
    const QPoint global = static_cast<QHelpEvent*>(event)->globalPos();
    const auto client = runtime::ui::CurrentWindowFrames().ScreenToClient(owner, {global.x(), global.y()});
    if (!client) return false;
    // The newest tooltip window with a tool there wins.
    for (auto it = tooltips_.tooltips_.rbegin(); it != tooltips_.tooltips_.rend(); ++it) {
      const std::string text = tooltips_.TextAt(*it, owner, *client);
      if (text.empty()) continue;
      QToolTip::showText(global, QString::fromStdString(text), widget);
      return true;
    }
    // Nothing to show: the event stays unaccepted, as a widget without a tip
    // leaves it.
    QToolTip::hideText();
    // True keeps the event from the widget's own handler; being ignored, it goes on to the parent
    // widget, which may own a tool itself.
    event->ignore();
    return true;
  }

private:
  QtTooltipWindows& tooltips_;
};

QtTooltipWindows::QtTooltipWindows() : filter_(std::make_unique<TooltipFilter>(*this)) {}

QtTooltipWindows::~QtTooltipWindows() = default;

WindowHandle QtTooltipWindows::Create(uint32_t exStyle, uint32_t style) {
  const WindowHandle tooltip = InMemoryTooltipWindows::Create(exStyle, style);
  tooltips_.push_back(tooltip);
  return tooltip;
}

bool QtTooltipWindows::Destroy(WindowHandle tooltip) {
  // Off the list first, so the filter no longer asks a destroyed window for a text.
  std::erase(tooltips_, tooltip);
  return InMemoryTooltipWindows::Destroy(tooltip);
}

bool QtTooltipWindows::AddTool(WindowHandle tooltip, const runtime::ui::ToolInfo& tool) {
  if (!InMemoryTooltipWindows::AddTool(tooltip, tool)) return false;
  QWidget* owner = QtWindowTable::Current().Widget(tool.hwnd);
  // The tool stays in the table, but without a widget there is nothing to put the filter on.
  if (owner == nullptr) return true;
  // A scroll area's tooltip events arrive at its viewport.
  owner->installEventFilter(filter_.get());
  if (auto* area = qobject_cast<QAbstractScrollArea*>(owner)) area->viewport()->installEventFilter(filter_.get());
  return true;
}

}  // namespace runtime_qt
