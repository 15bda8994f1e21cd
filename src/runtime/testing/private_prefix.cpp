// Compiled into every test program: unless the environment already names a
// prefix (a child the tests start inherits its parent's), the program runs in
// a fresh private $NERIMO_PREFIX, so no test reads or writes the user's own
// registry, logs or sockets.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class PrivatePrefix {
public:
  PrivatePrefix() {
    if (const char* set = std::getenv("NERIMO_PREFIX"); set != nullptr && *set != '\0') return;
    std::string pattern = (std::filesystem::temp_directory_path() / "nerimo-tests-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    owner_ = ::getpid();
    ::setenv("NERIMO_PREFIX", path_.c_str(), 1);
  }
  ~PrivatePrefix() {
    if (path_.empty() || ::getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

private:
  std::filesystem::path path_;
  pid_t owner_ = 0;
};

const PrivatePrefix kPrivatePrefix;

}  // namespace
