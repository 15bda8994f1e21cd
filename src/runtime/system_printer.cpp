#include "runtime/system_printer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <system_error>

#include "runtime/com_error.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/process.hpp"
#include "runtime/server_names.hpp"

namespace runtime::ui {

namespace {

constexpr std::string_view kFolderSink = "folder:";
// A spooler that has not taken a document by then will not.
constexpr std::chrono::seconds kSpoolerDeadline{60};
// A spooler that does not answer by then has no printer for us.
constexpr std::chrono::seconds kLookupDeadline{10};

// Counts the process's folder documents, whatever printer object writes them.
std::atomic<unsigned> gFolderDocuments{0};

std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc);
  return stamp;
}

[[noreturn]] void RaiseFolderError(const std::filesystem::path& path, int err) {
  RaisePlatformError(errPathFileAccess, "Printer", "Cannot write " + path.string() + ": " + std::strerror(err));
}

// Words that tools print end with a line end; an error text does not.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// The spooler's default destination, when it names one.
std::string DefaultDestination() {
  constexpr std::string_view kNamed = "system default destination: ";
  try {
    const ToolRun run = RunToEnd("lpstat", {"-d"}, {}, kLookupDeadline);
    if (run.exitCode != 0) return {};
    const size_t at = run.output.find(kNamed);
    if (at == std::string::npos) return {};
    const size_t start = at + kNamed.size();
    return Trimmed(run.output.substr(start, run.output.find('\n', start) - start));
  } catch (const ComError&) {
    return {};  // no spooler installed: no printer
  }
}

// The thread's window system with the system printer as its default printer,
// looked up when first wanted: asking the spooler starts a program, which a
// program that never prints should not wait for. Without one the window
// system's own default printer stands.
class SystemPrinterWindowSystem : public WindowSystem {
public:
  explicit SystemPrinterWindowSystem(std::unique_ptr<WindowSystem> others) : others_(std::move(others)) {}

  Screen& GetScreen() override { return others_->GetScreen(); }
  KeyState& Keys() override { return others_->Keys(); }
  Printer& DefaultPrinter() override {
    if (!looked_) {
      printer_ = OpenSystemPrinter();
      looked_ = true;
    }
    return printer_ ? *printer_ : others_->DefaultPrinter();
  }
  HelpViewer& Help() override { return others_->Help(); }
  Clipboard& GetClipboard() override { return others_->GetClipboard(); }
  InputSink& Input() override { return others_->Input(); }

private:
  std::unique_ptr<WindowSystem> others_;
  std::unique_ptr<Printer> printer_;
  bool looked_ = false;
};

}  // namespace

std::string DocumentText(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    for (size_t at = 0; at < item.size(); ++at) {
      if (item[at] == '\r' && at + 1 < item.size() && item[at + 1] == '\n') continue;
      text += item[at];
    }
    text += '\n';
  }
  return text;
}

FolderPrinter::FolderPrinter(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::string FolderPrinter::DeviceName() const { return std::string(kFolderSink) + folder_.string(); }

void FolderPrinter::Deliver(std::vector<std::string> items) {
  const std::string text = DocumentText(items);
  std::error_code made;
  std::filesystem::create_directories(folder_, made);
  const std::string stem = "print-" + UtcStamp() + "-" + std::to_string(::getpid()) + "-";
  for (;;) {
    char number[16];
    std::snprintf(number, sizeof number, "%04u", ++gFolderDocuments);
    const std::filesystem::path path = folder_ / (stem + number + ".txt");
    Descriptor file(CreateOutputFile(path));
    if (!file && errno == EEXIST) continue;
    if (!file) RaiseFolderError(path, errno);
    std::string_view left = text;
    while (!left.empty()) {
      const ssize_t wrote = ::write(file.Fd(), left.data(), left.size());
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        const int err = wrote < 0 ? errno : ENOSPC;
        file.Close();
        ::unlink(path.c_str());  // a half document is no document
        RaiseFolderError(path, err);
      }
      left.remove_prefix(static_cast<size_t>(wrote));
    }
    return;
  }
}

void CupsPrinter::Deliver(std::vector<std::string> items) {
  std::vector<std::string> args{"-d", destination_};
  if (Orientation() == vbPRORLandscape) args.insert(args.end(), {"-o", "landscape"});
  const std::string command = "lp -d " + destination_;
  ToolRun run;
  try {
    run = RunToEnd("lp", args, DocumentText(items), kSpoolerDeadline);
  } catch (const ComError& error) {
    RaisePlatformError(errPrinterError, "Printer", command + ": " + error.Description());
  }
  if (run.exitCode != 0) {
    RaisePlatformError(errPrinterError, "Printer",
                       command + " failed (exit status " + std::to_string(run.exitCode) + "): " + Trimmed(run.output));
  }
}

std::unique_ptr<Printer> OpenSystemPrinter() {
  const char* setting = std::getenv("NERIMO_PRINTER");
  const std::string_view chosen = setting != nullptr ? setting : "";
  if (chosen.starts_with(kFolderSink)) {
    return std::make_unique<FolderPrinter>(std::filesystem::path(chosen.substr(kFolderSink.size())));
  }
  if (!chosen.empty()) return std::make_unique<CupsPrinter>(std::string(chosen));
  std::string destination = DefaultDestination();
  if (destination.empty()) return nullptr;
  return std::make_unique<CupsPrinter>(std::move(destination));
}

void InstallSystemPrinter() {
  CurrentWindowSystem();  // so that there is one to keep
  std::unique_ptr<WindowSystem> others = SetWindowSystem(nullptr);
  SetWindowSystem(std::make_unique<SystemPrinterWindowSystem>(std::move(others)));
}

}  // namespace runtime::ui
