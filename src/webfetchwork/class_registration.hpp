// The engine's public classes in the runtime's class registry, each under
// its ProgID with and without "WEB" in front ("FETCHWORK.CDownloader",
// "WEBFETCHWORK.CDownloader"), so that runtime::CreateObject finds them,
// and the outside programs' "Excel.Application" (sheetapp) and
// "Emitstation.COutputServer" (emitstation). The task types ("FETCHWORK.CTraffic")
// are registered only where nothing is registered under their ProgIDs yet,
// so a test build's fixture task types stay in place:
//
//   webfetchwork::RegisterWebFetchworkClasses();   // once, at start; again is harmless
//   auto downloader = runtime::CreateObject("FETCHWORK.CDownloader");
#pragma once

namespace webfetchwork {

void RegisterWebFetchworkClasses();

}  // namespace webfetchwork
