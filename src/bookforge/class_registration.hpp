// The library's creatable classes in the runtime's class registry, so that
// runtime::CreateObject finds them:
//
//   bookforge::RegisterClasses();          // once, at start; again is harmless
//   auto logger = runtime::CreateObject("Bookforge.CExcelLogger");
#pragma once

namespace bookforge {

void RegisterClasses();

}  // namespace bookforge
