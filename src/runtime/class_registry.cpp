/*
 * Keeps one process-wide table from lower-cased ProgID to factory, with a mutex held just for each
 * table access. CreateObject copies the factory out under the lock and runs it afterwards, so a
 * factory may itself use the registry.
 */
#include "runtime/class_registry.hpp"

#include <map>
#include <mutex>
#include <string>

#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "runtime/object.hpp"

namespace runtime {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, ClassFactory> factories;  // by lower-case ProgID
};

// Built on first use, so a registration made during another source file's static initialisation
// finds it ready.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterClass(std::string_view progId, ClassFactory factory) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.factories[AsciiLowerCopy(progId)] = std::move(factory);
}

bool IsClassRegistered(std::string_view progId) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.factories.count(AsciiLowerCopy(progId)) > 0;
}

void UnregisterClass(std::string_view progId) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.factories.erase(AsciiLowerCopy(progId));
}

std::shared_ptr<Object> CreateObject(std::string_view progId) {
  ClassFactory factory;
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const auto found = r.factories.find(AsciiLowerCopy(progId));
    if (found != r.factories.end()) factory = found->second;
  }
  // Called outside the lock: a constructor may create further objects.
  std::shared_ptr<Object> object = factory ? factory() : nullptr;
  // An empty factory and one that returned null end here too, with the ProgID as the caller
  // spelled it.
  if (!object) RaisePlatformError(errCannotCreateObject, std::string(progId));
  return object;
}

}  // namespace runtime
