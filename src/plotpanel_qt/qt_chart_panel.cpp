/*
 * Runs one loop between a TVQChart model and its child widgets. Input from the tool bar, the
 * scroll bars, the mouse or a letter shortcut becomes a model call inside Handle, which shows a
 * failure in a message box and then calls Refresh. Refresh copies the model's state into the
 * widgets, so what the user sees follows from the model and not from what a widget did by itself.
 * The refreshing_ flag marks that copy, so nested refreshes and signals arriving meanwhile are
 * ignored. Code that changes the model outside Handle has to call Refresh itself.
 */
#include "plotpanel_qt/qt_chart_panel.hpp"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>
#include <exception>

#include "plotpanel_qt/chart_renderer.hpp"
#include "plotpanel_qt/qt_data_grid.hpp"
#include "plotpanel_qt/tool_icons.hpp"
#include "runtime/com_error.hpp"
#include "runtime/ui.hpp"

namespace plotpanel_qt {

namespace {

// Button values as the model's mouse events take them. ButtonOf maps Qt's buttons to these, and
// any other button to 0.
constexpr int32_t kLeftButton = 1;
constexpr int32_t kRightButton = 2;
constexpr int32_t kMiddleButton = 4;
constexpr int kToolBarHeight = 26;
constexpr int kStatusBarHeight = 19;

QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

int32_t ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return kLeftButton;
    case Qt::RightButton: return kRightButton;
    case Qt::MiddleButton: return kMiddleButton;
    default: return 0;
  }
}

// Moves a layout by dx, dy and turns a negative width or height into 0, so the widget gets an
// empty rectangle and not an inverted one.
QRect RectOf(const plotpanel::ControlLayout& layout, int dx = 0, int dy = 0) {
  return QRect(layout.Left + dx, layout.Top + dy, std::max(layout.Width, 0), std::max(layout.Height, 0));
}

}  // namespace

// The bits add up: Ctrl+Shift gives 2 + 1 = 3.
int32_t ShiftState(Qt::KeyboardModifiers modifiers) {
  int32_t shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= 1;
  if (modifiers & Qt::ControlModifier) shift |= 2;
  if (modifiers & Qt::AltModifier) shift |= 4;
  return shift;
}

// Paints the panel's chart while its Repaint allows; mouse buttons go to the
// chart's mouse-up event.
class QtChartPanel::ChartArea : public QWidget {
public:
  ChartArea(QtChartPanel& owner) : QWidget(&owner), owner_(owner) {}

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const plotpanel::ChartSurface& chart = owner_.panel_.Chart();
    if (!chart.Repaint()) return;
    Paint(chart, painter, QSizeF(size()));
  }
  // A press on a point or a legend entry selects it, as the outside
  // chart's selection events did, with the platform's mouse flags.
  void mousePressEvent(QMouseEvent* event) override {
    const plotpanel::ChartSurface& chart = owner_.panel_.Chart();
    if (!chart.Repaint()) return;
    // A press that hits neither a point nor a legend entry ends here, so the model hears nothing
    // and no refresh follows.
    const auto hit = HitTest(chart, QSizeF(size()), event->position());
    if (!hit) return;
    // These bits differ from ShiftState's: Shift is 4 and Ctrl is 8 here, because 1, 2 and 16
    // stand for the buttons. A left press with Ctrl held gives 1 + 8 = 9.
    int32_t flags = 0;
    if (event->button() == Qt::LeftButton) flags |= 1;
    if (event->button() == Qt::RightButton) flags |= 2;
    if (event->modifiers() & Qt::ShiftModifier) flags |= 4;
    if (event->modifiers() & Qt::ControlModifier) flags |= 8;
    if (event->button() == Qt::MiddleButton) flags |= 16;
    owner_.Handle([&] {
      // Points count from 1; a hit with point 0 is on the series as a whole.
      if (hit->Point > 0) {
        owner_.panel_.Chart().FirePointSelected(hit->Series, hit->Point, flags);
      } else {
        owner_.panel_.Chart().FireSeriesSelected(hit->Series, flags);
      }
    });
  }
  // Unlike the press, the release is reported wherever it lands and whether or not Repaint is on.
  // The position is relative to the chart area, not to the panel.
  void mouseReleaseEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    owner_.Handle([&] {
      owner_.panel_.Chart().FireMouseUp(ButtonOf(event->button()), ShiftState(event->modifiers()), at.x(), at.y());
    });
  }

private:
  QtChartPanel& owner_;
};

template <class F>
void QtChartPanel::Handle(F&& step) {
  // Errors are caught here so that none travels up through Qt's event loop. ComError comes first
  // so that its Description is shown. Refresh runs after a failure too, since the step may have
  // changed part of the model before it threw.
  try {
    step();
  } catch (const runtime::ComError& e) {
    runtime::ui::MsgBox(e.Description(), runtime::ui::vbCritical);
  } catch (const std::exception& e) {
    runtime::ui::MsgBox(e.what(), runtime::ui::vbCritical);
  }
  Refresh();
}

// The children must all exist before the closing Refresh, which touches each of them. The host and
// the print callback given to the model refer to printing_ and to this widget, so the destructor
// has to take them back.
QtChartPanel::QtChartPanel(plotpanel::TVQChart& panel, QWidget* parent)
    : QWidget(parent), panel_(panel), printing_(std::make_unique<PanelPrinting>()) {
  setFocusPolicy(Qt::StrongFocus);
  panel_.Chart().Host(std::make_shared<QtChartHost>(panel_.Chart(), *printing_, this));
  panel_.Grid().OnPrint([this](plotpanel::GridPrintRequest request) { printing_->Grid(panel_.Grid(), request, this); });
  toolBar_ = new QToolBar(this);
  toolBar_->setIconSize(QSize(16, 16));
  chartView_ = new ChartArea(*this);
  horzBar_ = new QScrollBar(Qt::Horizontal, this);
  vertBar_ = new QScrollBar(Qt::Vertical, this);
  splitter_ = new QWidget(this);
  splitter_->setAutoFillBackground(true);
  splitter_->setCursor(Qt::SplitVCursor);
  // The grid runs its own model calls through Handle, so they get the same error box and refresh
  // as the panel's input.
  grid_ = new QtDataGrid(panel_.Grid(), [this](const std::function<void()>& step) { Handle(step); }, this);
  grid_->Tree()->viewport()->installEventFilter(this);
  // The application-wide filter sees the events of every widget, so shortcuts work wherever the
  // focus is. It is installed after grid_ is made because eventFilter calls Grid().
  qApp->installEventFilter(this);
  statusBar_ = new QWidget(this);
  // Refresh indexes these labels by the model's status panels, so the count here has to cover
  // them.
  for (int k = 0; k < 3; ++k) {
    auto* label = new QLabel(statusBar_);
    label->setFrameShape(QFrame::StyledPanel);
    statusLabels_.push_back(label);
  }
  for (QScrollBar* bar : {horzBar_, vertBar_}) {
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int) {
      if (refreshing_) return;
      // The slider's position after the action is known once it is applied.
      const int position = bar->sliderPosition();
      // The model decides where the bar ends up: Handle's Refresh writes the model's Position back
      // into the widget.
      Handle([&] { (bar == horzBar_ ? panel_.HorzBar() : panel_.VertBar()).Scroll(position); });
    });
  }
  Refresh();
}

QTreeWidget* QtChartPanel::Grid() const noexcept { return grid_->Tree(); }

// Unhooks the model before printing_ is destroyed, as both the host and the print callback would
// otherwise still refer to it.
QtChartPanel::~QtChartPanel() {
  // The panel may outlive its window.
  panel_.Chart().Host(nullptr);
  panel_.Grid().OnPrint(nullptr);
}

// Adds one action per model button, separators included, so that index k means the same button in
// actions_ and in the model's list. Refresh relies on this.
void QtChartPanel::BuildToolBar() {
  for (const auto& button : panel_.ToolBar()) {
    if (button->Style() == plotpanel::ToolButtonStyle::Separator) {
      actions_.push_back(toolBar_->addSeparator());
      continue;
    }
    QAction* action = toolBar_->addAction(ToolIcon(button->ImageName()), ToQt(button->Hint()));
    action->setToolTip(ToQt(button->Hint()));
    action->setCheckable(button->Style() == plotpanel::ToolButtonStyle::Check);
    // A weak reference, so the action does not keep a button alive that the model has dropped; a
    // click on such an action does nothing.
    std::weak_ptr<plotpanel::ToolButton> model = button;
    connect(action, &QAction::triggered, this, [this, model] {
      if (refreshing_) return;
      Handle([&] {
        if (const auto button = model.lock()) button->Click();
      });
    });
    actions_.push_back(action);
  }
}

void QtChartPanel::Refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  const auto& buttons = panel_.ToolBar();
  // The panel makes its buttons when its window is created.
  if (actions_.size() != buttons.size()) {
    // Both are emptied together, or old actions would stay in front and shift the indexes that the
    // loop below pairs up.
    toolBar_->clear();
    actions_.clear();
    BuildToolBar();
  }
  for (size_t k = 0; k < buttons.size() && k < actions_.size(); ++k) {
    const plotpanel::ToolButton& button = *buttons[k];
    QAction& action = *actions_[k];
    action.setVisible(button.Visible());
    action.setEnabled(button.Enabled());
    if (button.Style() == plotpanel::ToolButtonStyle::Separator) continue;
    action.setText(ToQt(button.Hint()));
    action.setToolTip(ToQt(button.Hint()));
    action.setChecked(button.Down());
  }
  toolBar_->setGeometry(0, 0, width(), kToolBarHeight);

  const plotpanel::ControlLayout& area = panel_.ChartArea();
  const bool areaShown = area.Visible && panel_.View() != plotpanel::gwTable;
  chartView_->setVisible(areaShown);
  // The chart's layout is relative to the chart area, so the area's corner is added: an area at
  // top 26 with a chart at top 4 puts the view at 30. RefreshBar does the same for the bars.
  if (areaShown) chartView_->setGeometry(RectOf(panel_.ChartLayout(), area.Left, area.Top));
  RefreshBar(*horzBar_, panel_.HorzBar(), panel_.HorzBarLayout());
  RefreshBar(*vertBar_, panel_.VertBar(), panel_.VertBarLayout());

  const plotpanel::ControlLayout& splitter = panel_.SplitterLayout();
  splitter_->setVisible(splitter.Visible && panel_.View() == plotpanel::gwBoth);
  splitter_->setGeometry(RectOf(splitter));
  const plotpanel::ControlLayout& grid = panel_.GridLayout();
  grid_->setVisible(panel_.Grid().Visible() && grid.Visible);
  grid_->setGeometry(RectOf(grid));
  grid_->setEnabled(panel_.Grid().Enabled());
  grid_->Refresh();

  statusBar_->setVisible(panel_.StatusBar());
  statusBar_->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
  int left = 0;
  const auto& panels = panel_.StatusPanels();
  for (size_t k = 0; k < panels.size(); ++k) {
    // A panel without a positive width takes what is left. In a 640 wide bar with widths 100, 200
    // and 0, the third starts at 300 and gets 340.
    const int panelWidth = panels[k].Width > 0 ? panels[k].Width : std::max(width() - left, 0);
    statusLabels_[k]->setGeometry(left, 0, panelWidth, kStatusBarHeight);
    statusLabels_[k]->setText(ToQt(panels[k].Text));
    left += panelWidth;
  }
  // Asks for a repaint even when no geometry changed, since the chart's data may have.
  chartView_->update();
  refreshing_ = false;
}

// Call it after chartView_ has been shown or hidden, as it reads isVisible(). That is false until
// the window itself is shown, so the bars need a Refresh after show().
void QtChartPanel::RefreshBar(QScrollBar& widget, const plotpanel::TVqScrollBar& model,
                              const plotpanel::ControlLayout& layout) {
  const plotpanel::ControlLayout& area = panel_.ChartArea();
  const bool shown = model.Visible() && layout.Visible && chartView_->isVisible();
  widget.setVisible(shown);
  if (!shown) return;
  widget.setGeometry(RectOf(layout, area.Left, area.Top));
  // The range goes first because setValue clamps to the range the bar has at that moment.
  widget.setRange(model.Min(), model.Max());
  widget.setValue(model.Position());
}

void QtChartPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The model is resized first, so that Refresh places the children by the layouts it holds
  // afterwards.
  panel_.ChangeBounds(width(), height());
  Refresh();
}

bool QtChartPanel::eventFilter(QObject* watched, QEvent* event) {
  // While the widget lives the panel is the application's shortcut handler.
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only A to Z with some modifier reach the model; other keys go on to their widget untouched.
    // Returning true for a handled key keeps it from that widget.
    if (key->key() < Qt::Key_A || key->key() > Qt::Key_Z || key->modifiers() == Qt::NoModifier) return false;
    bool handled = false;
    Handle([&] { handled = panel_.IsShortCut(key->key(), ShiftState(key->modifiers())); });
    return handled;
  }
  if (watched == Grid()->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The event is in viewport coordinates; the model gets them relative to the whole tree, which
    // counts the header above the rows.
    const QPoint at = Grid()->viewport()->mapTo(Grid(), mouse->position().toPoint());
    Handle([&] { panel_.GridMouseUp(ButtonOf(mouse->button()), ShiftState(mouse->modifiers()), at.x(), at.y()); });
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace plotpanel_qt
