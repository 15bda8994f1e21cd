/*
 * Runs outside programs for the tests and turns what they print or write into results. Child
 * processes are started by Run(), which captures both output streams and enforces a deadline; the
 * readers and converters then judge the exit status and throw with the child's error text.
 * Availability is found in two ways: openpyxl is tried once by importing it, while LibreOffice and
 * the PDF tools are looked up on the PATH. ConvertWithLibreOffice() makes that check itself and
 * returns nothing without soffice; the others expect the caller to have asked first.
 */
#include "spreadsheet/testing/xlsx_oracle.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; Run() passes it on so that children inherit the
// environment.
extern char** environ;

namespace spreadsheet::testing {

namespace {

// The slash in the path keeps posix_spawnp from searching the PATH, so OracleAvailable() and
// ReadXlsxWithOracle() use the same interpreter.
constexpr const char* kPython = "/usr/bin/python3";

struct Outcome {
  // As waitpid gives it: read it with WIFEXITED and WEXITSTATUS, not as an exit code.
  int status;
  std::string output;
  std::string errors;
};

// Runs `program` with `args`, collecting both outputs, killed at the deadline.
Outcome Run(const char* program, const std::vector<std::string>& args, std::chrono::milliseconds deadline) {
  int out[2];
  int err[2];
  // Close-on-exec keeps the pipe ends out of the child; the copies that adddup2 makes as
  // descriptors 1 and 2 stay open there.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // argv must end in a null pointer. The other entries point into `program` and `args`, which
  // outlive the spawn call.
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
  // The parent's write ends are closed next: while one is open, the reads below would never see
  // the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  // posix_spawnp returns the error number itself, and no child is left to wait for.
  if (spawned != 0) {
    ::close(out[0]);
    ::close(err[0]);
    throw std::runtime_error(std::string("could not start ") + program);
  }
  Outcome outcome{0, {}, {}};
  const auto end = std::chrono::steady_clock::now() + deadline;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  // Both pipes are read as data comes, so a child that fills one while the other is quiet does not
  // block. The time left is worked out anew on each pass, so steady output cannot extend the
  // deadline.
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      ::close(out[0]);
      ::close(err[0]);
      throw std::runtime_error(std::string(program) + " did not finish before the deadline");
    }
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    // After an interrupted poll the revents fields are not to be relied on.
    if (ready < 0 && errno == EINTR) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? outcome.output : outcome.errors).append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the stream that is still open can be waited for
        // alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  ::waitpid(pid, &outcome.status, 0);
  return outcome;
}

Outcome RunPython(const std::vector<std::string>& args, std::chrono::milliseconds deadline) {
  return Run(kPython, args, deadline);
}

}  // namespace

bool OracleAvailable() {
  // A static local is set once, so Python starts at most once per process for this check. A failed
  // start or a passed deadline counts as not available.
  static const bool available = [] {
    try {
      const int status = RunPython({"-c", "import openpyxl"}, std::chrono::seconds(30)).status;
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    } catch (const std::exception&) {
      return false;
    }
  }();
  return available;
}

nlohmann::json ReadXlsxWithOracle(const std::filesystem::path& path, std::chrono::milliseconds deadline) {
  // The macro must expand to a string literal, since it is joined to the path by literal
  // concatenation.
  const Outcome outcome =
      RunPython({NERIMO_SOURCE_DIR "/src/spreadsheet/testing/xlsx_oracle.py", path.string()}, deadline);
  if (!WIFEXITED(outcome.status) || WEXITSTATUS(outcome.status) != 0) {
    throw std::runtime_error("openpyxl refused " + path.string() + ": " + outcome.errors);
  }
  return nlohmann::json::parse(outcome.output);
}

namespace {

bool OnPath(std::string_view program) {
  const char* path_env = std::getenv("PATH");
  for (std::string_view dirs = path_env ? path_env : ""; !dirs.empty();) {
    // For "/usr/bin:/bin" the colon is at 8, so 9 characters go and "/bin" is left; there find
    // gives npos, cut to 4, and the rest goes, which ends the loop.
    const size_t colon = std::min(dirs.find(':'), dirs.size());
    if (::access((std::string(dirs.substr(0, colon)) + "/" + std::string(program)).c_str(), X_OK) == 0) return true;
    dirs.remove_prefix(std::min(colon + 1, dirs.size()));
  }
  return false;
}

// What a PDF tool printed; throws when it fails.
std::string RunPdfTool(const char* program, const std::vector<std::string>& args) {
  const Outcome outcome = Run(program, args, std::chrono::seconds(60));
  if (!WIFEXITED(outcome.status) || WEXITSTATUS(outcome.status) != 0) {
    throw std::runtime_error(std::string(program) + " failed: " + outcome.errors);
  }
  return outcome.output;
}

}  // namespace

bool LibreOfficeAvailable() { return OnPath("soffice"); }

bool PdfToolsAvailable() { return OnPath("pdftotext") && OnPath("pdftoppm"); }

std::string PdfLayoutText(const std::filesystem::path& pdf) {
  // The final "-" sends the text to standard output, where Run() collects it.
  return RunPdfTool("pdftotext", {"-layout", pdf.string(), "-"});
}

std::filesystem::path PdfFirstPageToPng(const std::filesystem::path& pdf, const std::filesystem::path& stem) {
  // -singlefile leaves the page number out of the file name, so the result is exactly `stem` +
  // ".png".
  RunPdfTool("pdftoppm", {"-png", "-r", "80", "-f", "1", "-l", "1", "-singlefile", pdf.string(), stem.string()});
  return stem.string() + ".png";
}

std::optional<std::filesystem::path> SaveWithLibreOffice(const std::filesystem::path& path,
                                                         const std::filesystem::path& folder) {
  // The result is named after the input's stem, so in the input's own folder an .xlsx would be
  // written over itself.
  return ConvertWithLibreOffice(path, folder, "xlsx");
}

std::optional<std::filesystem::path> ConvertWithLibreOffice(const std::filesystem::path& path,
                                                            const std::filesystem::path& folder,
                                                            const std::string& format) {
  if (!LibreOfficeAvailable()) return std::nullopt;
  // A profile of its own, so a running office or another test is no matter.
  const std::string profile = "-env:UserInstallation=file://" + (folder / "lo-profile").string();
  const Outcome outcome =
      Run("soffice", {profile, "--headless", "--convert-to", format, "--outdir", folder.string(), path.string()},
          std::chrono::seconds(120));
  // soffice picks the name itself: "book.xlsx" converted to "pdf" becomes "book.pdf" in `folder`.
  // The file is checked for below as well as the exit status.
  const std::filesystem::path out = folder / (path.stem().string() + "." + format);
  if (!WIFEXITED(outcome.status) || WEXITSTATUS(outcome.status) != 0 || !std::filesystem::exists(out)) {
    throw std::runtime_error("LibreOffice could not convert " + path.string() + ": " + outcome.errors);
  }
  return out;
}

}  // namespace spreadsheet::testing
