/*
 * Carries out the runtime's screen, key, help, input and clipboard calls through Qt's
 * application-wide services. Input and key state form a loop: SendInput posts Qt events, the
 * Tracker filter sees them when Qt delivers them, IsKeyDown reports what it saw, and the next
 * SendInput takes its starting modifiers from there. VirtualKeyOf and QtKeyOf translate keys for
 * the two sides from the same table. Screen sizes and text measures are taken in pixels and handed
 * out in twips.
 */
#include "runtime_qt/qt_window_system.hpp"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QCursor>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"

namespace runtime_qt {
namespace {

using runtime::ui::Font;

constexpr float kTwipsPerInch = 1440;

QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QScreen* Primary() { return QGuiApplication::primaryScreen(); }

QFont QtFont(const Font& font) {
  QFont qt(ToQt(font.Name));
  // QFont refuses point sizes of 0 or less, so a font without a size gets 8.
  qt.setPointSizeF(font.Size > 0 ? font.Size : 8);
  qt.setBold(font.Bold);
  return qt;
}

// The platform's virtual keys and Qt's keys for them.
struct KeyPair {
  int32_t virtualKey;
  int qtKey;
};
// Letters, digits and function keys are computed instead of listed. Both directions take the first
// match, so a key or code should appear once.
constexpr KeyPair kKeys[] = {
    {8, Qt::Key_Backspace}, {9, Qt::Key_Tab},      {13, Qt::Key_Return},   {16, Qt::Key_Shift},
    {17, Qt::Key_Control},  {18, Qt::Key_Alt},     {19, Qt::Key_Pause},    {20, Qt::Key_CapsLock},
    {27, Qt::Key_Escape},   {32, Qt::Key_Space},   {33, Qt::Key_PageUp},   {34, Qt::Key_PageDown},
    {35, Qt::Key_End},      {36, Qt::Key_Home},    {37, Qt::Key_Left},     {38, Qt::Key_Up},
    {39, Qt::Key_Right},    {40, Qt::Key_Down},    {45, Qt::Key_Insert},   {46, Qt::Key_Delete},
    {93, Qt::Key_Menu},     {144, Qt::Key_NumLock}, {145, Qt::Key_ScrollLock},
};

// Mouse event flags of an input record and the buttons they press or release.
constexpr struct {
  // Bits of the record's flags; one record may carry several of them.
  uint32_t down;
  uint32_t up;
  Qt::MouseButton button;
} kMouseButtons[] = {{2, 4, Qt::LeftButton}, {8, 16, Qt::RightButton}, {32, 64, Qt::MiddleButton}};

// Kinds without a case of their own get the arrow, the custom kind among them, whose icon
// ApplyCursor puts in afterwards.
Qt::CursorShape ShapeOf(int32_t kind) {
  switch (kind) {
    case 2: return Qt::CrossCursor;
    case 3: return Qt::IBeamCursor;
    case 5:
    case 15: return Qt::SizeAllCursor;
    case 6: return Qt::SizeBDiagCursor;
    case 7: return Qt::SizeVerCursor;
    case 8: return Qt::SizeFDiagCursor;
    case 9: return Qt::SizeHorCursor;
    case 10: return Qt::UpArrowCursor;
    case runtime::ui::vbHourglass: return Qt::WaitCursor;
    case 12: return Qt::ForbiddenCursor;
    case 13: return Qt::BusyCursor;
    case 14: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

int32_t VirtualKeyOf(int qtKey) {
  // Qt numbers letters, digits and function keys in unbroken runs, so an offset is enough: Key_C
  // is 65 + 2 = 67.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 65 + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 48 + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return runtime::ui::vbKeyF1 + (qtKey - Qt::Key_F1);
  // The keypad's Enter shares 13 with Return; on the way back, 13 gives Key_Return.
  if (qtKey == Qt::Key_Enter) return 13;
  for (const KeyPair& pair : kKeys) {
    if (pair.qtKey == qtKey) return pair.virtualKey;
  }
  return 0;
}

int QtKeyOf(int32_t virtualKey) {
  if (virtualKey >= 65 && virtualKey <= 90) return Qt::Key_A + (virtualKey - 65);
  if (virtualKey >= 48 && virtualKey <= 57) return Qt::Key_0 + (virtualKey - 48);
  if (virtualKey >= runtime::ui::vbKeyF1 && virtualKey < runtime::ui::vbKeyF1 + 24) {
    return Qt::Key_F1 + (virtualKey - runtime::ui::vbKeyF1);
  }
  for (const KeyPair& pair : kKeys) {
    if (pair.virtualKey == virtualKey) return pair.qtKey;
  }
  return 0;
}

// ---- screen

QtScreen::~QtScreen() {
  // Qt stacks override cursors, so one that was set has to be taken off again, and just once.
  if (overriding_) QGuiApplication::restoreOverrideCursor();
}

// At 96 DPI a pixel is 1440 / 96 = 15 twips, so a screen 1920 pixels wide measures 28800.
float QtScreen::Width() const { return static_cast<float>(Primary()->size().width()) * TwipsPerPixelX(); }
float QtScreen::Height() const { return static_cast<float>(Primary()->size().height()) * TwipsPerPixelY(); }
float QtScreen::TwipsPerPixelX() const { return kTwipsPerInch / static_cast<float>(Primary()->logicalDotsPerInchX()); }
float QtScreen::TwipsPerPixelY() const { return kTwipsPerInch / static_cast<float>(Primary()->logicalDotsPerInchY()); }

// The width of the widest line; line breaks do not add to it.
float QtScreen::TextWidth(std::string_view text, const Font& font) const {
  const QFontMetricsF metrics(QtFont(font));
  qreal widest = 0;
  for (std::string_view line : runtime::ui::SplitLines(text)) {
    widest = std::max(widest, metrics.horizontalAdvance(ToQt(line)));
  }
  return static_cast<float>(widest) * TwipsPerPixelX();
}

// Counts lines by the font's line spacing: three lines of 13 pixels at 15 twips per pixel make
// 585.
float QtScreen::TextHeight(std::string_view text, const Font& font) const {
  const QFontMetricsF metrics(QtFont(font));
  const auto lines = static_cast<qreal>(runtime::ui::SplitLines(text).size());
  return static_cast<float>(lines * metrics.lineSpacing()) * TwipsPerPixelY();
}

std::vector<std::string> QtScreen::WrapText(std::string_view text, const Font& font, float width) const {
  const QFontMetricsF metrics(QtFont(font));
  const float twips = TwipsPerPixelX();
  // The measuring function answers in twips, the unit `width` is given in.
  return runtime::ui::WrapLines(text, width, [&](std::string_view line) {
    return static_cast<float>(metrics.horizontalAdvance(ToQt(line))) * twips;
  });
}

void QtScreen::MousePointer(int32_t kind) {
  // Checked before anything is stored, so a refused kind leaves the pointer as it was.
  if ((kind < 0 || kind > 15) && kind != runtime::ui::vbCustom) {
    runtime::RaisePlatformError(runtime::errInvalidPropertyValue, "Screen.MousePointer");
  }
  mousePointer_ = kind;
  ApplyCursor();
}

void QtScreen::MouseIcon(std::shared_ptr<const runtime::ui::Picture> icon) {
  mouseIcon_ = std::move(icon);
  // With another pointer kind showing, the icon is just kept; ApplyCursor reads it once the custom
  // kind is chosen.
  if (mousePointer_ == runtime::ui::vbCustom) ApplyCursor();
}

void QtScreen::ApplyCursor() {
  // The cursor set earlier comes off first, so changes do not pile up on Qt's stack. The flag is
  // cleared before the default kind returns, or the destructor would take off a cursor that is not
  // there.
  if (overriding_) QGuiApplication::restoreOverrideCursor();
  overriding_ = false;
  if (mousePointer_ == runtime::ui::vbDefault) return;
  QCursor cursor(ShapeOf(mousePointer_));
  if (mousePointer_ == runtime::ui::vbCustom) {
    // A custom pointer without a readable icon shows the arrow, as the
    // platform does.
    const QPixmap icon = mouseIcon_ ? QPixmap(ToQt(mouseIcon_->Source)) : QPixmap();
    if (!icon.isNull()) cursor = QCursor(icon);
  }
  QGuiApplication::setOverrideCursor(cursor);
  overriding_ = true;
}

// ---- keys

// Sees every key and mouse button event of the application, the synthetic
// ones of the input sink included.
class QtKeyState::Tracker : public QObject {
public:
  // On the application object the filter runs ahead of the receivers' own handling, whichever
  // widget has the focus.
  Tracker() { qApp->installEventFilter(this); }
  ~Tracker() override {
    // The application may be gone before the tracker; qApp is null then.
    if (qApp != nullptr) qApp->removeEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat also sends releases while the key is held, which would make it look up for a
        // moment.
        if (key->isAutoRepeat()) break;
        const int32_t code = VirtualKeyOf(key->key());
        if (code == 0) break;
        // The same press can come by more than once, on its way through window and parents; a set
        // takes the repeats without counting them.
        if (event->type() == QEvent::KeyPress) down.insert(code);
        else down.erase(code);
        break;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
        // Only the widget's own delivery; the same event also passes its
        // parents and window on the way.
        if (watched->isWidgetType()) buttons = static_cast<QMouseEvent*>(event)->buttons();
        break;
      // Once another application is active, releases go there, and keys held at the switch would
      // stay down here.
      case QEvent::ApplicationDeactivate:
        down.clear();
        buttons = Qt::NoButton;
        break;
      default:
        break;
    }
    // Watches without consuming: each event goes on to its receiver.
    return false;
  }

  std::set<int32_t> down;
  Qt::MouseButtons buttons = Qt::NoButton;
};

QtKeyState::QtKeyState() : tracker_(std::make_unique<Tracker>()) {}
QtKeyState::~QtKeyState() = default;

bool QtKeyState::IsKeyDown(int32_t keyCode) const {
  if (keyCode < 0 || keyCode > 255) return false;
  // Buttons pressed by posted events show in the tracker's set, real ones in Qt's own state as
  // well; either is enough.
  const Qt::MouseButtons buttons = QGuiApplication::mouseButtons() | tracker_->buttons;
  const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
  switch (keyCode) {
    case runtime::ui::vbKeyLButton: return buttons.testFlag(Qt::LeftButton);
    case runtime::ui::vbKeyRButton: return buttons.testFlag(Qt::RightButton);
    case runtime::ui::vbKeyMButton: return buttons.testFlag(Qt::MiddleButton);
    // A modifier that Qt does not report still goes on to the tracked keys below, where one
    // pressed through SendInput is found.
    case runtime::ui::vbKeyShift:
      if (modifiers.testFlag(Qt::ShiftModifier)) return true;
      break;
    case runtime::ui::vbKeyControl:
      if (modifiers.testFlag(Qt::ControlModifier)) return true;
      break;
    case runtime::ui::vbKeyMenu:
      if (modifiers.testFlag(Qt::AltModifier)) return true;
      break;
    default:
      break;
  }
  return tracker_->down.count(keyCode) != 0;
}

std::array<int32_t, 2> QtKeyState::CursorPos() const {
  // In Qt's screen pixels, not in the twips of QtScreen.
  const QPoint at = QCursor::pos();
  return {at.x(), at.y()};
}

// ---- help

void QtHelpViewer::Show(std::string_view helpFile, int32_t /*command*/, int32_t /*data*/) {
  if (helpFile.empty()) return;
  std::error_code error;
  std::filesystem::path path;
  try {
    path = runtime::LocalPath(helpFile);
  } catch (const runtime::ComError&) {
    return;  // a path that leaves its drive names no help file
  }
  // With the error code passed in, a path that cannot be examined counts as no file instead of
  // throwing.
  if (!std::filesystem::is_regular_file(path, error)) return;
  // The desktop's opener knows no context ids: the file opens at its start.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string())));
}

// ---- input

void QtInputSink::SendInput(std::span<const runtime::ui::InputRecord> records) {
  // Modifiers as the batch leaves them, so "Shift down, A" types "A".
  Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
  // Adds the modifiers that earlier batches pressed. They count from the moment Qt has delivered
  // their events, since the tracker learns of them then.
  auto& keys = runtime::ui::CurrentWindowSystem().Keys();
  if (keys.IsKeyDown(runtime::ui::vbKeyShift)) modifiers |= Qt::ShiftModifier;
  if (keys.IsKeyDown(runtime::ui::vbKeyControl)) modifiers |= Qt::ControlModifier;
  if (keys.IsKeyDown(runtime::ui::vbKeyMenu)) modifiers |= Qt::AltModifier;
  Qt::MouseButtons buttons = QGuiApplication::mouseButtons();

  for (const runtime::ui::InputRecord& record : records) {
    if (record.dwType == runtime::ui::INPUT_KEYBOARD) {
      const int32_t code = record.ki.wVk;
      const int qtKey = QtKeyOf(code);
      // A code without a Qt key is passed over, and the rest of the batch goes on.
      if (qtKey == 0) continue;
      const bool up = (record.ki.dwFlags & runtime::ui::KEYEVENTF_KEYUP) != 0;
      const Qt::KeyboardModifier modifier = code == runtime::ui::vbKeyShift     ? Qt::ShiftModifier
                                            : code == runtime::ui::vbKeyControl ? Qt::ControlModifier
                                            : code == runtime::ui::vbKeyMenu    ? Qt::AltModifier
                                                                                : Qt::NoModifier;
      // Updated before the event is made: a Shift press carries the Shift modifier, its release no
      // longer does.
      if (modifier != Qt::NoModifier) modifiers.setFlag(modifier, !up);
      QString text;
      if (code >= 65 && code <= 90) {
        // Codes 65 to 90 are the capitals themselves; adding 32 gives the small letter, so 65 is
        // "A" with Shift and 97, "a", without.
        text = QChar(modifiers.testFlag(Qt::ShiftModifier) ? code : code + 32);
      } else if ((code >= 48 && code <= 57) || code == 32) {
        text = QChar(code);
      } else if (code == 13) {
        text = QStringLiteral("\r");
      }
      // With Ctrl or Alt down the key is a command, and a text would be typed into the focus
      // widget.
      if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) text.clear();
      // Without a focus object the active window gets the key; with neither, the event is dropped,
      // but a modifier change still holds for the records after it.
      QObject* target = QApplication::focusObject();
      if (target == nullptr) target = QApplication::activeWindow();
      if (target == nullptr) continue;
      // postEvent takes ownership, so the event must come from the heap. Delivery waits for the
      // event loop and keeps the order of the records.
      QCoreApplication::postEvent(
          target, new QKeyEvent(up ? QEvent::KeyRelease : QEvent::KeyPress, qtKey, modifiers, text));
      continue;
    }
    if (record.dwType != runtime::ui::INPUT_MOUSE) continue;
    // Buttons act where the cursor is now; of a mouse record only the flags are read.
    const QPoint global = QCursor::pos();
    for (const auto& mouse : kMouseButtons) {
      // Press goes before release, so flags of 6 (2 and 4) make a full left click from one record.
      for (const bool press : {true, false}) {
        if ((record.mi.dwFlags & (press ? mouse.down : mouse.up)) == 0) continue;
        // Set ahead of the event, so that a press lists its own button among those held and a
        // release does not. It is noted even when no widget of the application lies under the
        // cursor.
        buttons.setFlag(mouse.button, press);
        QWidget* widget = QApplication::widgetAt(global);
        if (widget == nullptr) continue;
        const QPointF local = widget->mapFromGlobal(QPointF(global));
        QCoreApplication::postEvent(
            widget, new QMouseEvent(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local,
                                    QPointF(global), mouse.button, buttons, modifiers));
      }
    }
  }
}

// ---- clipboard

void QtClipboard::SetContents(std::string_view text, std::string_view pngPicture) {
  // Text and picture go into one object, because setMimeData replaces the whole clipboard and a
  // second call would drop what the first one put there. With both empty, the clipboard ends up
  // without either.
  auto data = std::make_unique<QMimeData>();
  if (!text.empty()) data->setText(ToQt(text));
  if (!pngPicture.empty()) {
    const QImage image = QImage::fromData(
        QByteArray(pngPicture.data(), static_cast<qsizetype>(pngPicture.size())), "PNG");
    // Bytes that do not read as PNG leave the picture out; the text is still set.
    if (!image.isNull()) data->setImageData(image);
  }
  // The clipboard takes ownership, hence the release.
  QGuiApplication::clipboard()->setMimeData(data.release());
}

std::string QtClipboard::Text() const { return QGuiApplication::clipboard()->text().toStdString(); }

std::string QtClipboard::Picture() const {
  const QImage image = QGuiApplication::clipboard()->image();
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Encoded anew from the image, whatever format it was copied in, so the bytes can differ from
  // those given to SetContents.
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// ---- together

QtWindowSystem::QtWindowSystem(std::unique_ptr<runtime::ui::WindowSystem> previous)
    : previous_(std::move(previous)) {
  // Without a previous window system an in-memory one stands in, so the printer has somewhere to
  // come from.
  if (!previous_) previous_ = std::make_unique<runtime::ui::InMemoryWindowSystem>();
}

QtWindowSystem::~QtWindowSystem() = default;

runtime::ui::Printer& QtWindowSystem::DefaultPrinter() {
  // Empty once TakePrevious has handed the previous window system back; asking for the printer
  // after that is an error.
  if (!previous_) runtime::RaisePlatformError(runtime::errPrinterInformation, "Printer");
  return previous_->DefaultPrinter();
}

}  // namespace runtime_qt
