// The library's creatable classes in the runtime's class registry, under
// "Storekit." and the class name, so that runtime::CreateObject finds them:
//
//   storekit::RegisterClasses();         // once, at start; again is harmless
//   auto literal = runtime::CreateObject("Storekit.CDBLiteral");
#pragma once

namespace storekit {

void RegisterClasses();

}  // namespace storekit
