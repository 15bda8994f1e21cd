/*
 * Shows the splash and about forms, which are plain models, as Qt windows. The splash stays up
 * after ShowSplash returns, and State remembers its window and form so that refresh and unload
 * calls for another form do nothing. The about box is modal: each click goes to the form's own
 * handler, and Sync then redraws the widgets from the model, which stays the one source of truth.
 * Model measures are in twips and become pixels before they reach a widget.
 */
#include "toolbase_qt/qt_form_windows.hpp"

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <array>
#include <cmath>
#include <string>

#include "runtime/com_error.hpp"
#include "runtime/window_system.hpp"
#include "toolbase/fabout.hpp"
#include "toolbase/fsplash.hpp"

namespace toolbase_qt {
namespace {

using toolbase::FormListView;

constexpr int32_t errInvalidPicture = 481;

// fromStdString reads UTF-8, so the form's texts must be in that encoding.
QString ToQt(const std::string& text) { return QString::fromStdString(text); }

int Pixels(float twips) {
  // Rounds to the nearest pixel: at 15 twips to the pixel, 4240 gives 282.67 and so 283. The
  // horizontal ratio serves both directions.
  return static_cast<int>(std::lround(twips / runtime::ui::CurrentWindowSystem().GetScreen().TwipsPerPixelX()));
}

QRect PixelRect(float left, float top, float width, float height) {
  return {Pixels(left), Pixels(top), Pixels(width), Pixels(height)};
}

// An OLE colour value: 0x00BBGGRR.
QColor OleColor(uint32_t value) {
  // Red is the lowest byte: 0x00823C27 gives red 39, green 60 and blue 130.
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

QFont LabelFont(const char* family, qreal points) {
  QFont font(QString::fromLatin1(family));
  // The qreal setter keeps sizes such as 15.75, which the integer one could not hold.
  font.setPointSizeF(points);
  return font;
}

// A transparent label over the picture.
QLabel* PlacedLabel(QWidget* parent, const char* name, QRect place, const QFont& font, QColor colour) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(place);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  label->setAttribute(Qt::WA_TranslucentBackground);
  return label;
}

// Nothing for a form image without a picture; 481 for one Qt cannot decode.
QPixmap Decode(const toolbase::FormImage& image, const char* source) {
  if (!image.Picture) return {};
  QPixmap pixmap(ToQt(image.Picture->Source));
  if (pixmap.isNull()) runtime::RaisePlatformError(errInvalidPicture, source, "Invalid picture");
  return pixmap;
}

// ---- splash form

constexpr uint32_t kReleaseColour = 0x00823C27;
constexpr uint32_t kStatusColour = 0x00843928;

class SplashWindow : public QWidget {
public:
  SplashWindow(toolbase::FSplash& form, const QPixmap& picture)
      : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("FSplash");
    // Showing the splash leaves the keyboard focus where it was.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setGeometry(PixelRect(form.Left(), form.Top(), form.Width(), form.Height()));
    image_ = new QLabel(this);
    image_->setObjectName("Image1");
    image_->setFrameShape(QFrame::Box);
    image_->setPixmap(picture);
    image_->setGeometry(0, 0, Pixels(form.Image1.Width), Pixels(form.Image1.Height));
    // Created after the image label, since later siblings are stacked on top of earlier ones.
    release_ = PlacedLabel(this, "lblRelease", PixelRect(2280, 2280, 4455, 375),
                           LabelFont("Lucida Sans Unicode", 15.75), OleColor(kReleaseColour));
    status_ = PlacedLabel(this, "lblStatus", PixelRect(105, 4240, 3150, 240), LabelFont("Arial", 8.25),
                          OleColor(kStatusColour));
    rights_ = PlacedLabel(this, "Label1", PixelRect(3240, 4320, 3405, 135), LabelFont("Small Fonts", 6.75),
                          OleColor(kStatusColour));
    rights_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Sync(form);
  }

  // Copies the captions alone; a new size, position or picture takes a new window.
  void Sync(const toolbase::FSplash& form) {
    release_->setText(ToQt(form.lblRelease.Caption));
    status_->setText(ToQt(form.lblStatus.Caption));
    rights_->setText(ToQt(form.Label1.Caption));
  }

private:
  QLabel* image_ = nullptr;
  QLabel* release_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* rights_ = nullptr;
};

// ---- about box

// A list view in report view drawn from its model.
QTreeWidget* ListViewWidget(QWidget* parent, const char* name) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setRootIsDecorated(false);
  list->setSortingEnabled(false);  // the model orders the rows
  // Without sorting the header must be made clickable explicitly, or sectionClicked would not fire
  // and the form would never hear of column clicks.
  list->header()->setSectionsClickable(true);
  list->header()->setStretchLastSection(false);
  // Lets a narrow column keep its model width instead of being widened to the style's minimum.
  list->header()->setMinimumSectionSize(0);
  return list;
}

void Fill(QTreeWidget* list, const FormListView& model) {
  list->setGeometry(PixelRect(model.Left, model.Top, model.Width, model.Height));
  list->setVisible(model.Visible);
  QStringList captions;
  for (const auto& column : model.Columns) captions << ToQt(column.Caption);
  // Set explicitly because setHeaderLabels can add columns but does not drop surplus ones.
  list->setColumnCount(static_cast<int>(captions.size()));
  list->setHeaderLabels(captions);
  for (int i = 0; i < static_cast<int>(model.Columns.size()); ++i) {
    const float width = model.Columns[static_cast<size_t>(i)].Width;
    // A width of zero or less hides the column and skips the resize; 1500 twips at 15 to the pixel
    // gives 100 pixels.
    list->header()->setSectionHidden(i, width <= 0);
    if (width > 0) list->header()->resizeSection(i, Pixels(width));
  }
  // Rows are rebuilt on each call, which deletes the old items and with them the selection.
  list->clear();
  for (const auto& row : model.ShownRows()) {
    QStringList cells;
    for (const auto& cell : row) cells << ToQt(cell);
    list->addTopLevelItem(new QTreeWidgetItem(cells));
  }
}

class AboutDialog : public QDialog {
public:
  // Keeps a reference to the form, which must therefore outlive the dialog.
  explicit AboutDialog(toolbase::FAbout& form)
      : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::MSWindowsFixedSizeDialogHint),
        form_(form) {
    setObjectName("FAbout");
    setWindowTitle(ToQt(form.Caption()));
    setFixedSize(Pixels(form.Width()), Pixels(form.Height()));
    move(Pixels(form.Left()), Pixels(form.Top()));

    auto* image = new QLabel(this);
    image->setObjectName("Image1");
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    image->setPixmap(Decode(form.Image1, "FAbout.Image1"));
    image->setGeometry(PixelRect(0, 0, form.Image1.Width, form.Image1.Height));

    // The history list's one further property, set to False by the form, has
    // no known effect on the control and is not drawn.
    lists_[0] = ListViewWidget(this, "ListView1");
    lists_[1] = ListViewWidget(this, "ListView2");
    // Qt counts columns from 0 and the form from 1, so a click on the first header arrives as
    // ListView1_ColumnClick(1). The logical index also counts hidden columns, which keeps it in
    // step with the model's Columns.
    connect(lists_[0]->header(), &QHeaderView::sectionClicked, this, [this](int logical) {
      form_.ListView1_ColumnClick(logical + 1);
      Sync();
    });
    connect(lists_[1]->header(), &QHeaderView::sectionClicked, this, [this](int logical) {
      form_.ListView2_ColumnClick(logical + 1);
      Sync();
    });

    const std::array<QRect, 2> optionPlaces = {PixelRect(7080, 4040, 1815, 255), PixelRect(7080, 4310, 1815, 255)};
    for (int i = 0; i < 2; ++i) {
      auto* option = new QRadioButton(ToQt(form.Option1[static_cast<size_t>(i)].Caption), this);
      option->setObjectName(QString("Option1_%1").arg(i));
      option->setGeometry(optionPlaces[static_cast<size_t>(i)]);
      // Connected to clicked and not toggled: setChecked in Sync does not emit clicked, so
      // redrawing cannot call the form's handler again.
      connect(option, &QRadioButton::clicked, this, [this, i] {
        form_.Option1_Click(i);
        Sync();
      });
      options_[static_cast<size_t>(i)] = option;
    }

    ok_ = new QPushButton(ToQt(form.cmdOK.Caption), this);
    ok_->setObjectName("cmdOK");
    ok_->setGeometry(PixelRect(9120, 4080, 1140, 345));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { Close(); });

    auto* rights = new QLabel(ToQt(form.Label1.Caption), this);
    rights->setObjectName("Label1");
    rights->setWordWrap(true);
    rights->setFont(LabelFont("Small Fonts", 6.75));
    rights->setGeometry(PixelRect(1920, 4080, 3255, 375));

    // Must come last, as it uses both lists, both options and the OK button.
    Sync();
  }

  // Esc: OK is also the cancel button.
  void reject() override { Close(); }

private:
  // OK and Esc both end here. The form's handler runs first, while the dialog is still open. It
  // finishes with accept because reject is overridden to call this method and would recurse.
  void Close() {
    form_.cmdOK_Click();
    accept();
  }

  void Sync() {
    Fill(lists_[0], form_.ListView1);
    Fill(lists_[1], form_.ListView2);
    // Radio buttons with the same parent exclude each other, so checking the one the model selects
    // clears the other.
    for (size_t i = 0; i < options_.size(); ++i) options_[i]->setChecked(form_.Option1[i].Value);
    ok_->setVisible(form_.cmdOK.Visible);
    ok_->setEnabled(form_.cmdOK.Enabled);
  }

  toolbase::FAbout& form_;
  std::array<QTreeWidget*, 2> lists_{};
  std::array<QRadioButton*, 2> options_{};
  QPushButton* ok_ = nullptr;
};

}  // namespace

struct QtFormWindows::State {
  // Becomes null by itself when the window is deleted, so deleting through it again is harmless.
  QPointer<SplashWindow> splash;
  // Used only to compare identities, never dereferenced.
  const toolbase::FSplash* splashForm = nullptr;
};

QtFormWindows::QtFormWindows() : state_(std::make_unique<State>()) {}

// The splash has no parent widget and QPointer does not own it, so it has to be deleted here.
QtFormWindows::~QtFormWindows() { delete state_->splash.data(); }

void QtFormWindows::ShowSplash(toolbase::FSplash& form) {
  // Decoded before the old splash is deleted: if the picture is invalid, the error leaves the
  // current window and State untouched.
  const QPixmap picture = Decode(form.Image1, "FSplash.Image1");
  delete state_->splash.data();
  state_->splash = new SplashWindow(form, picture);
  state_->splashForm = &form;
  state_->splash->show();
}

void QtFormWindows::RefreshSplash(toolbase::FSplash& form) noexcept {
  // Ignores a splash that is gone or belongs to another form.
  if (state_->splash.isNull() || state_->splashForm != &form) return;
  state_->splash->Sync(form);
  // Paints at once, where update() would wait for the event loop, which may not run while the
  // program is starting.
  state_->splash->repaint();
}

void QtFormWindows::UnloadSplash(toolbase::FSplash& form) noexcept {
  // Unloading a form whose splash has been replaced must not close the newer one.
  if (state_->splashForm != &form) return;
  delete state_->splash.data();
  state_->splashForm = nullptr;
}

void QtFormWindows::ShowAbout(toolbase::FAbout& form) {
  AboutDialog dialog(form);
  // Blocks in its own event loop until Close accepts the dialog; the form's handlers run during
  // this call.
  dialog.exec();
}

}  // namespace toolbase_qt
