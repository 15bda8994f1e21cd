// The about box on a real X server: Xvfb is started on a free display, and a
// child process of this test program shows the box there on Qt's xcb platform
// and reads the screen's pixels back. Skipped when no X server starts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>

#include "runtime/registry.hpp"
#include "runtime/testing/child_process.hpp"
#include "runtime/testing/scoped_env.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/testing/xvfb.hpp"
#include "toolbase/gutility_shared.hpp"
#include "toolbase/mutility_identity.hpp"
#include "toolbase_qt/gif_test_support.hpp"
#include "toolbase_qt/qt_platform.hpp"

namespace toolbase_qt {
namespace {

namespace fs = std::filesystem;

// Shows the about box and prints what the screen shows: the picture's pixel
// left and right of its middle, and how many colours the OK button has.
NERIMO_CHILD_ACTION(AboutBoxOnX) {
  int argc = 1;
  char name[] = "toolbase_qt_tests";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  auto platform = InstallQtPlatform();
  constexpr toolbase::GUtilityShared utility{};
  utility.LoadHelpAbout();
  utility.AddItemToHelpAboutList("Toolbase 1.2");
  std::string report = "no box";
  const auto started = std::chrono::steady_clock::now();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (box == nullptr || !box->isVisible()) return;
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QPoint picture = box->findChild<QLabel*>("Image1")->mapToGlobal(QPoint(0, 0));
    const QRgb left = screen.pixel(picture + QPoint(20, 100));
    const QRgb right = screen.pixel(picture + QPoint(100, 100));
    // Until the X server has drawn the picture, or the deadline.
    if (qBlue(left) != 200 && std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) return;
    poll.stop();
    auto* ok = box->findChild<QPushButton*>("cmdOK");
    const QRect button(ok->mapToGlobal(QPoint(0, 0)), ok->size());
    std::set<QRgb> colours;
    for (int y = button.top(); y <= button.bottom(); ++y) {
      for (int x = button.left(); x <= button.right(); ++x) colours.insert(screen.pixel(x, y));
    }
    char line[160];
    std::snprintf(line, sizeof line, "left %d,%d,%d right %d,%d,%d button colours %zu", qRed(left), qGreen(left),
                  qBlue(left), qRed(right), qGreen(right), qBlue(right), colours.size());
    report = line;
    ok->click();
  });
  poll.start(10);
  QTimer::singleShot(20000, &application, [] { QApplication::exit(3); });  // the deadline
  utility.ShowHelpAbout();
  std::printf("%s", report.c_str());
  return 0;
}

TEST(QtXvfbTest, TheAboutBoxShowsItsPictureAndOKButtonInARealXWindow) {
  runtime::testing::Xvfb server;
  if (!server.Display()) GTEST_SKIP() << "no X server started (is Xvfb installed?)";

  runtime::testing::TempPrefix prefix;
  const fs::path root = prefix.Path() / "Nerimo";
  testing::WriteGif(root / "AppGraphics" / "fAbout.gif", 120, 306, {{0, 0, 200}, {250, 220, 0}},
                    [](int x, int) { return x < 60 ? 0 : 1; });
  auto store = runtime::RegistryStore::Current();
  store->SetValue(store->CreateKey("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo\\Setup"), "AppRootFolder",
                  root.string());

  const runtime::testing::ScopedEnv display("DISPLAY", *server.Display());
  const runtime::testing::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
  const runtime::testing::ChildResult shown = runtime::testing::RunChild("AboutBoxOnX", std::chrono::seconds(60));
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  EXPECT_EQ(shown.output.substr(0, shown.output.find(" button")), "left 0,0,200 right 250,220,0");
  const auto colours = std::stoi(shown.output.substr(shown.output.rfind(' ') + 1));
  EXPECT_GE(colours, 3) << "a drawn button: face, frame and caption";
}

}  // namespace
}  // namespace toolbase_qt
