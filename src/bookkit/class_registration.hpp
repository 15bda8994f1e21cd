// The library's creatable classes in the runtime's class registry, so that
// runtime::CreateObject finds them:
//
//   bookkit::RegisterClasses();          // once, at start; again is harmless
//   auto status = runtime::CreateObject("Bookkit.CStatus");
#pragma once

namespace bookkit {

void RegisterClasses();

}  // namespace bookkit
