// The library's creatable classes in the runtime's class registry, under
// "Askwire." and the class name, so that runtime::CreateObject finds them:
//
//   askwire::RegisterClasses();          // once, at start; again is harmless
//   auto query = runtime::CreateObject("Askwire.CXML_Query");
#pragma once

namespace askwire {

void RegisterClasses();

}  // namespace askwire
