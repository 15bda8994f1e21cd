// The chart control's host program: a window holding one control, driven by
// a page script (plotpanel/page_script.hpp) read from a file or standard
// input, one JSON line out per result and per event.
//
//   plotpanel_host demo_page.jsonl                    # shows the window
//   plotpanel_host demo_page.jsonl --render out.png --size 800x600
//   plotpanel_host demo_page.jsonl --screenshot shot.png   # on a real display
//
// With --render, or without a display, it runs under the offscreen platform
// (unless one is chosen); with --render it writes the control's picture
// (PNG: the whole control; SVG: the chart alone) and exits. With
// --screenshot it shows the window on the display, waits until it is drawn
// there, writes what the screen shows of it and exits. Exit status: 0, or 1
// when a script line was not understood or a file cannot be read or
// written, 2 for a bad command line.
#include <CLI/CLI.hpp>

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "plotpanel/page_script.hpp"
#include "plotpanel/tvq_chart_x.hpp"
#include "plotpanel/chart_forms.hpp"
#include "plotpanel_qt/chart_renderer.hpp"
#include "plotpanel_qt/qt_chart_forms.hpp"
#include "plotpanel_qt/qt_chart_panel.hpp"
#include "runtime/program_args.hpp"
#include "runtime/ui.hpp"
#include "runtime_qt/qt_platform.hpp"

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Writes `bytes` to `path`: "" when written, else the system's reason. A
// file it made and could not fill is removed (through a link that pointed
// nowhere, the file the link now names); one that was there before (a
// device, the user's own file) is not its to remove.
std::string WriteFile(const std::string& path, std::string_view bytes) {
  bool made = true;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    struct stat there {};
    made = ::stat(path.c_str(), &there) != 0;  // a link to nothing yet
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  if (fd < 0) return std::strerror(errno);
  std::string created;
  if (made) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      created = real;
      std::free(real);
    }
  }
  int failure = 0;
  for (size_t done = 0; done < bytes.size() && failure == 0;) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) failure = written < 0 ? errno : EIO;
    if (written > 0) done += static_cast<size_t>(written);
  }
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0 && !created.empty()) ::unlink(created.c_str());
  return failure == 0 ? "" : std::strerror(failure);
}

std::string WritePng(const std::string& path, const QImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "PNG")) return "the picture cannot be encoded";
  return WriteFile(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

int CannotWrite(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "plotpanel_host: cannot write %s: %s\n", path.c_str(), reason.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const runtime::ProgramAbout about{
      "plotpanel_host", "Hosts one chart control and drives it with a page script of JSON lines.",
      "plotpanel_host src/plotpanel_qt/demo_page.jsonl --render demo.png --size 800x600"};
  CLI::App cli;
  std::string scriptPath;
  std::string renderPath;
  std::string screenshotPath;
  std::string size = "800x600";
  cli.add_option("script", scriptPath, "the page script; standard input when missing or -");
  cli.add_option("--render", renderPath, "write the control's picture (.png, or .svg for the chart) and exit")
      ->type_name("FILE");
  cli.add_option("--screenshot", screenshotPath, "write what the display shows of the window (.png) and exit")
      ->type_name("FILE");
  cli.add_option("--size", size, "the control's size in pixels")->type_name("WIDTHxHEIGHT")->capture_default_str();
  if (const std::optional<int> ended = runtime::ParseProgramArgs(cli, about, argc, argv)) return *ended;

  std::smatch parts;
  if (!std::regex_match(size, parts, std::regex("([1-9][0-9]{0,4})x([1-9][0-9]{0,4})"))) {
    return runtime::UsageError(about, "--size takes WIDTHxHEIGHT, not " + size);
  }
  const int width = std::stoi(parts[1]);
  const int height = std::stoi(parts[2]);
  const bool render = !renderPath.empty();
  if (render && !EndsWith(renderPath, ".png") && !EndsWith(renderPath, ".svg")) {
    return runtime::UsageError(about, "--render writes a .png or .svg file, not " + renderPath);
  }
  // A picture is never on the screen, so there would be nothing to shoot.
  if (render && !screenshotPath.empty()) {
    return runtime::UsageError(about, "--render and --screenshot cannot be given together");
  }
  std::ifstream scriptFile;
  if (!scriptPath.empty() && scriptPath != "-") {
    // A folder opens as a stream that reads nothing, as if the page were empty.
    std::error_code kind;
    const bool folder = std::filesystem::is_directory(scriptPath, kind);
    if (!folder) scriptFile.open(scriptPath);
    if (folder || !scriptFile) {
      std::fprintf(stderr, "plotpanel_host: cannot read %s: %s\n", scriptPath.c_str(),
                   std::strerror(folder ? EISDIR : errno));
      return 1;
    }
  }
  std::istream& script = scriptFile.is_open() ? static_cast<std::istream&>(scriptFile) : std::cin;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    // Without a display a window system plugin aborts the program; a window
    // no one sees still runs the page.
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!render && !display) std::fprintf(stderr, "plotpanel_host: no display; the window runs offscreen\n");
    if (render || !display) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  }

  try {
    QApplication application(argc, argv);
    auto platform = runtime_qt::InstallQtPlatform();
    // Nobody sees a picture being rendered, so nobody would answer a box.
    if (render) runtime::ui::SetPresenter(std::make_unique<runtime::ui::NoninteractivePresenter>());
    plotpanel::SetChartForms(std::make_unique<plotpanel_qt::QtChartForms>());
    plotpanel::RegisterClasses();
    auto control = std::make_shared<plotpanel::TVQChartX>();
    plotpanel::TVQChart& panel = control->Panel();
    panel.Chart().Renderer(std::make_shared<plotpanel_qt::QtChartRenderer>());
    plotpanel::PageScript page(control, [](const std::string& line) {
      std::fputs(line.c_str(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    });
    panel.CreateWnd();
    plotpanel_qt::QtChartPanel window(panel);
    window.setWindowTitle("Plotpanel");
    window.resize(width, height);
    // Shown in either case, so the control has its size (and the page hears
    // the resize) before the script runs; a picture is never on a screen.
    if (render) window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QApplication::processEvents();

    std::string line;
    while (std::getline(script, line)) {
      page.RunLine(line);
      window.Refresh();
      QApplication::processEvents();
    }
    const int scriptStatus = page.Failures() > 0 ? 1 : 0;
    if (!screenshotPath.empty()) {
      // The window is on the display once it is exposed and has been drawn.
      QElapsedTimer waited;
      waited.start();
      while ((window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) && waited.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
      }
      window.repaint();
      QApplication::processEvents();
      const QPixmap shot = window.screen()->grabWindow(window.winId());
      if (const std::string failed = WritePng(screenshotPath, shot.toImage()); !failed.empty()) {
        return CannotWrite(screenshotPath, failed);
      }
      return scriptStatus;
    }
    if (!render) {
      application.exec();
      return scriptStatus;
    }
    std::string failed;
    if (EndsWith(renderPath, ".svg")) {
      const QSize chartSize = window.ChartView()->size();
      failed = WriteFile(renderPath, plotpanel_qt::RenderSvg(panel.Chart(), chartSize.width(), chartSize.height()));
    } else {
      failed = WritePng(renderPath, window.grab().toImage());
    }
    if (!failed.empty()) return CannotWrite(renderPath, failed);
    return scriptStatus;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "plotpanel_host: %s\n", e.what());
    return 1;
  }
}
