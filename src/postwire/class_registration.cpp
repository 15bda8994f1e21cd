/*
 * Registers a factory for each of two classes under its program name; each factory makes a new
 * shared object when called.
 */
#include "postwire/class_registration.hpp"

#include <memory>

#include "postwire/cemail_client.hpp"
#include "postwire/cmsg_logger.hpp"
#include "runtime/class_registry.hpp"

namespace postwire {

void RegisterClasses() {
  runtime::RegisterClass("Postwire.CEmailClient", [] { return std::make_shared<CEmailClient>(); });
  runtime::RegisterClass("Postwire.CMsgLogger", [] { return std::make_shared<CMsgLogger>(); });
}

}  // namespace postwire
