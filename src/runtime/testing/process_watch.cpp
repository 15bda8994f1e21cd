#include "runtime/testing/process_watch.hpp"

#include <signal.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace runtime::testing {

bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    if (stat >> pidText >> name >> state && state == "Z") return true;
    std::this_thread::yield();
  }
  return false;
}

int64_t ProcessStatus(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  }
  throw std::runtime_error("no " + field + " in the status of " + std::to_string(pid));
}

}  // namespace runtime::testing
