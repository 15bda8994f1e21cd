#include "runtime/testing/process_watch.hpp"

#include <signal.h>

#include <fstream>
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

}  // namespace runtime::testing
