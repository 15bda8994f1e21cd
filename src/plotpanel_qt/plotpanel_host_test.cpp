// plotpanel_host as a child process: the demo page script, a picture of the
// asked size, the event and failure lines, and the exit status.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "plotpanel_qt/chart_renderer.hpp"
#include "runtime/prefix.hpp"
#include "runtime/testing/scratch_folder.hpp"
#include "runtime/testing/xvfb.hpp"

extern char** environ;

namespace plotpanel_qt {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

struct HostResult {
  int ExitCode = -1;
  std::vector<std::string> Lines;  // standard output
  bool Stopped = false;            // still running when `stopWhen` held, and ended by the test
};

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the host with the script's lines and the arguments; standard output
// is collected in a file of the scratch folder. Killed after the deadline,
// or ended once its output satisfies `stopWhen`.
HostResult RunHost(const runtime::testing::ScratchFolder& folder, const std::vector<std::string>& script,
                   std::vector<std::string> arguments, std::vector<std::string> environment = {},
                   const std::function<bool(const std::vector<std::string>&)>& stopWhen = nullptr) {
  const std::filesystem::path scriptPath = folder.Path() / "page.jsonl";
  const std::filesystem::path outputPath = folder.Path() / "output.txt";
  {
    std::ofstream out(scriptPath);
    for (const std::string& line : script) out << line << "\n";
  }
  const std::string program = runtime::ProgramPath("plotpanel_host").string();
  std::vector<std::string> args{program, scriptPath.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // This process's environment, with the given NAME=VALUE entries in front.
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  pollfd ended{pidFd, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool done = false;
  bool stopped = false;
  while (!done && !stopped && std::chrono::steady_clock::now() < deadline) {
    // The output file has no readiness of its own: looked at between short waits for the end.
    done = ::poll(&ended, 1, stopWhen ? 20 : 60000) > 0;
    stopped = !done && stopWhen && stopWhen(LinesOf(ReadAll(outputPath)));
  }
  ::close(pidFd);
  if (!done) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!done && !stopped) throw std::runtime_error("the host did not end in time");
  HostResult result;
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.Lines = LinesOf(ReadAll(outputPath));
  result.Stopped = stopped;
  return result;
}

std::vector<std::string> DemoScript() {
  std::ifstream in(std::string(NERIMO_SOURCE_DIR) + "/src/plotpanel_qt/demo_page.jsonl");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// How many pixels of the image lie within a small distance of the colour.
int PixelsNear(const QImage& image, const QRect& area, const QColor& colour) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
              std::abs(pixel.blue() - colour.blue()) < 40) {
        ++count;
      }
    }
  }
  return count;
}

TEST(PlotpanelHost, TheDemoPageLoadsSwitchesSavesAndRendersAPictureOfTheAskedSize) {
  runtime::testing::ScratchFolder folder("plotpanel_host");
  const std::string picture = (folder.Path() / "demo.png").string();
  std::vector<std::string> script = DemoScript();
  ASSERT_GT(script.size(), 40u);
  // Save in the both view, go back to the chart, and read the saved report.
  const HostResult saved = RunHost(folder, script, {"--render", picture, "--size", "1000x650"});
  ASSERT_EQ(saved.ExitCode, 0);
  EXPECT_THAT(saved.Lines, Contains(R"({"event":"OnResize"})"));
  EXPECT_THAT(saved.Lines, Contains(R"({"member":"View","value":2})"));
  const std::string& last = saved.Lines.back();
  ASSERT_THAT(last, HasSubstr(R"({"member":"GetReportXML")"));

  const QImage image(QString::fromStdString(picture));
  ASSERT_EQ(image.size(), QSize(1000, 650));
  // Left for a person to look at.
  const std::filesystem::path kept = std::filesystem::path(NERIMO_BINARY_DIR) / "test-images" / "plotpanel_qt";
  std::filesystem::create_directories(kept);
  std::filesystem::copy_file(picture, kept / "demo-page.png", std::filesystem::copy_options::overwrite_existing);
  // The chart takes the upper half in the both view: both series draw there.
  const QRect chartArea(0, 30, 1000, 280);
  EXPECT_GT(PixelsNear(image, chartArea, SeriesColour(1)), 50);
  EXPECT_GT(PixelsNear(image, chartArea, SeriesColour(2)), 50);

  // The report read back into a control that shows the chart alone.
  const size_t start = last.find(R"("out":[)") + 7;
  script.push_back(R"({"let": "View", "value": 0})");
  script.push_back(R"({"call": "SetReportXML", "args": [)" + last.substr(start, last.size() - start - 2) + "]}");
  script.push_back(R"({"get": "View"})");
  const HostResult restored = RunHost(folder, script, {"--render", (folder.Path() / "chart.svg").string()});
  ASSERT_EQ(restored.ExitCode, 0);
  EXPECT_EQ(restored.Lines.back(), R"({"member":"View","value":2})");
  EXPECT_THAT(ReadAll(folder.Path() / "chart.svg"), HasSubstr("<svg"));
}

TEST(PlotpanelHost, FailuresArePrintedAndOnlyLinesItCannotUnderstandFailTheRun) {
  runtime::testing::ScratchFolder folder("plotpanel_host");
  const std::vector<std::string> page = {
      R"({"call": "BeginColumnUpdate"})",
      R"({"call": "DataColumnAdd", "args": ["Calls", "Calls", 3, 0, 1, 1, "0", true, 1, 0]})",
      R"({"call": "EndColumnUpdate"})",
      R"({"call": "DataAddColumnOrder", "args": ["Calls", ";"]})",
      R"({"call": "DataAddRowData", "args": ["many", ";"]})",
  };
  const std::string picture = (folder.Path() / "p.png").string();
  const HostResult memberFailure = RunHost(folder, page, {"--render", picture});
  EXPECT_EQ(memberFailure.ExitCode, 0);
  EXPECT_THAT(memberFailure.Lines,
              Contains(R"({"member":"DataAddRowData","hresult":"0x80004005","description":"Datatype missmatch on column CALLS"})"));

  std::vector<std::string> broken = page;
  broken.push_back("not json");
  broken.push_back(R"({"get": "FileVersion"})");
  const HostResult scriptFailure = RunHost(folder, broken, {"--render", picture});
  EXPECT_EQ(scriptFailure.ExitCode, 1);
  EXPECT_THAT(scriptFailure.Lines, Contains(R"({"error":"the line is not JSON","line":6})"));
  EXPECT_EQ(scriptFailure.Lines.back(), R"({"member":"FileVersion","value":"0.1.0.28"})");

  EXPECT_EQ(RunHost(folder, page, {"--render", picture, "--size", "wide"}).ExitCode, 2);
  EXPECT_EQ(RunHost(folder, page, {"--render", (folder.Path() / "p.bmp").string()}).ExitCode, 2);
}

TEST(PlotpanelHost, ARenderWithATemplateThatIsNotHexEndsWithTheRefusalPrinted) {
  runtime::testing::ScratchFolder folder("plotpanel_host");
  const std::vector<std::string> page = {
      R"({"call": "SetTemplate", "args": ["4E43zz0000000000"]})",
      R"({"get": "FileVersion"})",
  };
  const HostResult result = RunHost(folder, page, {"--render", (folder.Path() / "p.png").string()});
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_THAT(result.Lines, Contains(HasSubstr(R"({"member":"SetTemplate","hresult")")));
  EXPECT_EQ(result.Lines.back(), R"({"member":"FileVersion","value":"0.1.0.28"})");
}

TEST(PlotpanelHost, WithoutADisplayTheWindowRunsOffscreenInsteadOfAborting) {
  runtime::testing::ScratchFolder folder("plotpanel_host");
  const std::vector<std::string> page = {R"({"get": "FileVersion"})"};
  const std::string answer = R"({"member":"FileVersion","value":"0.1.0.28"})";
  // The script done, the window stays up until closed: the test ends it.
  const HostResult shown = RunHost(folder, page, {}, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="},
                                   [&](const std::vector<std::string>& lines) {
                                     return std::find(lines.begin(), lines.end(), answer) != lines.end();
                                   });
  EXPECT_TRUE(shown.Stopped) << "ended by itself with " << shown.ExitCode;
  EXPECT_THAT(shown.Lines, Contains(answer));
}

TEST(PlotpanelHost, OnARealDisplayTheBothViewShowsTheChartAboveAndTheGridBelow) {
  runtime::testing::Xvfb server;
  if (!server.Display()) GTEST_SKIP() << "no X server started (is Xvfb installed?)";
  runtime::testing::ScratchFolder folder("plotpanel_host");
  const auto shot = folder.Path() / "shot.png";
  // The system's D-Bus library, which the X platform loads, keeps a buffer
  // to the end: leak checks stay with the offscreen runs.
  const HostResult result = RunHost(folder, DemoScript(), {"--screenshot", shot.string(), "--size", "640x480"},
                                    {"DISPLAY=" + *server.Display(), "QT_QPA_PLATFORM=xcb", "ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_EQ(result.ExitCode, 0);
  const QImage image(QString::fromStdString(shot.string()));
  ASSERT_EQ(image.size(), QSize(640, 480));
  const QRect chartArea(0, 30, 640, 200);
  EXPECT_GT(PixelsNear(image, chartArea, SeriesColour(1)), 50);
  EXPECT_GT(PixelsNear(image, chartArea, SeriesColour(2)), 50);
  // The grid's text: dark pixels in its rows.
  EXPECT_GT(PixelsNear(image, QRect(0, 300, 640, 170), QColor(Qt::black)), 200);
  EXPECT_EQ(PixelsNear(image, QRect(0, 300, 640, 170), SeriesColour(1)), 0);
}

}  // namespace
}  // namespace plotpanel_qt
