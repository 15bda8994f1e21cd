// The library's creatable classes in the runtime's class registry, so that
// runtime::CreateObject finds them:
//
//   postwire::RegisterClasses();          // once, at start; again is harmless
//   auto mail = runtime::CreateObject("Postwire.CEmailClient");
#pragma once

namespace postwire {

void RegisterClasses();

}  // namespace postwire
