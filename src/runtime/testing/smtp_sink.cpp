/*
 * Runs an SMTP server as a child process and reads back what it stored. The constructor makes a
 * private folder, spawns the Python script with pipes on its standard input and output, and waits
 * for the line that names its port. The server leaves each message in the folder as a .json
 * summary beside a .eml file, and Messages() turns these into SinkMessage values on every call,
 * keeping no cache. The folder also holds the server's log, so everything has to be read before
 * Stop() removes it.
 */
#include "runtime/testing/smtp_sink.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "runtime/ascii.hpp"

// POSIX leaves this declaration to the program. Handing it to posix_spawn gives the server the
// test's own environment.
extern char** environ;

namespace runtime::testing {

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// A full path, because posix_spawn, unlike posix_spawnp, does not search PATH.
constexpr const char* kPython = "/usr/bin/python3";
constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kStopLimit = std::chrono::seconds(10);

fs::path Script() { return fs::path(NERIMO_SOURCE_DIR) / "src/runtime/testing/smtp_sink.py"; }

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Never negative, because poll takes a negative timeout as a wait without end.
int MillisecondsLeft(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return static_cast<int>(std::max<int64_t>(0, left));
}

// Gives numeric order, so 10.json comes after 9.json, which a comparison of names would reverse. A
// stem that does not start with a number counts as 0.
int MessageNumber(const fs::path& path) {
  try {
    return std::stoi(path.stem().string());
  } catch (const std::exception&) {
    return 0;
  }
}

// A null or other non-string value becomes empty text instead of an exception.
std::string TextOf(const nlohmann::json& value) { return value.is_string() ? value.get<std::string>() : ""; }

}  // namespace

std::vector<std::string> SinkMessage::Header(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [headerName, value] : headers) {
    if (EqualsIgnoreCase(headerName, name)) values.push_back(value);
  }
  return values;
}

SmtpSink::SmtpSink(SmtpSinkOptions options) {
  std::string pattern = (fs::temp_directory_path() / "nerimo-smtp-sink-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make the sink's folder");
  folder_ = pattern;

  std::vector<std::string> args{kPython, Script().string(), "--store", folder_.string()};
  for (const std::string& address : options.refuse) {
    args.push_back("--refuse");
    args.push_back(address);
  }
  if (!options.authUser.empty()) {
    args.push_back("--auth");
    args.push_back(options.authUser + ":" + options.authPassword);
  }
  if (options.hangUpAfterData) args.push_back("--hang-up-after-data");
  if (options.discard) args.push_back("--discard");
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must not change until posix_spawn has
  // returned.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int in[2];
  int out[2];
  // Close-on-exec keeps the parent's pipe ends out of the child; with its own copy of in[1] the
  // server would never see its input end. The dup2 copies made below do not carry the flag.
  if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw std::runtime_error("pipe2 failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const std::string log = (folder_ / "sink.log").string();
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int rc = ::posix_spawn(&pid_, kPython, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  input_ = in[1];
  output_ = out[0];
  // posix_spawn returns the error number itself, and pid_ has no defined value then, so it is
  // reset before Stop() could signal it. Stop() is called by hand because no destructor runs when
  // a constructor throws.
  if (rc != 0) {
    pid_ = -1;
    Stop();
    throw std::runtime_error(std::string("cannot start ") + kPython + ": " + std::strerror(rc));
  }
  pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));

  const SteadyClock::time_point deadline = SteadyClock::now() + kStartLimit;
  std::string printed;
  // A pipe may deliver the line in pieces, so reading goes on to the newline. All rounds share one
  // deadline, and a read of 0 bytes means that the server closed its output.
  while (printed.find('\n') == std::string::npos) {
    pollfd ready{output_, POLLIN, 0};
    if (::poll(&ready, 1, MillisecondsLeft(deadline)) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n <= 0) break;
    printed.append(buffer, static_cast<size_t>(n));
  }
  std::smatch match;
  if (!std::regex_search(printed, match, std::regex("listening on 127\\.0\\.0\\.1:(\\d+)"))) {
    // Read before Stop(), which deletes the log along with the folder.
    const std::string serverLog = ServerLog();
    Stop();
    throw std::runtime_error("the SMTP sink gave no port: " + printed + serverLog);
  }
  port_ = static_cast<uint16_t>(std::stoi(match[1]));
}

SmtpSink::~SmtpSink() { Stop(); }

// Works from whatever state the constructor reached, and a second call does no harm, since closed
// descriptors and the reaped process id are set to -1.
void SmtpSink::Stop() noexcept {
  if (input_ >= 0) ::close(std::exchange(input_, -1));
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    pollfd ended{pidFd_, POLLIN, 0};
    // A pidfd turns readable when its process ends, which gives a wait with a time limit that
    // waitpid lacks. Without a pidfd the server is killed at once.
    if (pidFd_ < 0 || ::poll(&ended, 1, static_cast<int>(std::chrono::milliseconds(kStopLimit).count())) <= 0) {
      ::kill(pid_, SIGKILL);
    }
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (pidFd_ >= 0) ::close(std::exchange(pidFd_, -1));
  if (output_ >= 0) ::close(std::exchange(output_, -1));
  if (!folder_.empty()) {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
}

std::vector<SinkMessage> SmtpSink::Messages() const {
  std::vector<fs::path> summaries;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    if (entry.path().extension() == ".json") summaries.push_back(entry.path());
  }
  // directory_iterator promises no order, so arrival order comes from the file numbers.
  std::sort(summaries.begin(), summaries.end(),
            [](const fs::path& a, const fs::path& b) { return MessageNumber(a) < MessageNumber(b); });
  std::vector<SinkMessage> messages;
  for (const fs::path& path : summaries) {
    // The summary is const, and operator[] on a const json does not check for a missing key, so
    // each key read below has to be present.
    const nlohmann::json summary = nlohmann::json::parse(ReadWhole(path));
    SinkMessage message;
    message.mailFrom = TextOf(summary["mail_from"]);
    for (const auto& recipient : summary["rcpt_tos"]) message.recipients.push_back(TextOf(recipient));
    message.authLogin = TextOf(summary["auth_login"]);
    for (const auto& header : summary["headers"]) message.headers.emplace_back(TextOf(header[0]), TextOf(header[1]));
    message.rawHeaders = TextOf(summary["raw_headers"]);
    message.contentType = TextOf(summary["content_type"]);
    message.body = TextOf(summary["body"]);
    for (const auto& attachment : summary["attachments"]) {
      message.attachments.push_back({TextOf(attachment["filename"]), TextOf(attachment["content_type"]),
                                     ReadWhole(folder_ / TextOf(attachment["file"]))});
    }
    for (const auto& defect : summary["defects"]) message.defects.push_back(TextOf(defect));
    message.longestLine = summary["longest_line"].get<int64_t>();
    message.bareLineBreak = summary["bare_line_break"].get<bool>();
    message.eightBitHeader = summary["eight_bit_header"].get<bool>();
    // Copied because replace_extension changes the path in place: 12.json becomes 12.eml.
    fs::path raw = path;
    message.raw = ReadWhole(raw.replace_extension(".eml"));
    messages.push_back(std::move(message));
  }
  return messages;
}

int SmtpSink::MessageCount() const {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) count += entry.path().extension() == ".json" ? 1 : 0;
  return count;
}

// Gives empty text when the log cannot be opened.
std::string SmtpSink::ServerLog() const { return ReadWhole(folder_ / "sink.log"); }

}  // namespace runtime::testing
