/*
 * Keeps one shared downloader per thread and creates it by ProgID at the first request.
 * GetDownloader and SetDownloader work on the same slot, and DropDownloader empties it. After a
 * null is set, the next GetDownloader creates afresh.
 */
#include "webfetchwork/cget_downloader.hpp"

#include <utility>

#include "runtime/class_registry.hpp"
#include "runtime/com_error.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/my_error.hpp"

namespace webfetchwork {

std::shared_ptr<CDownloader>& g_Downloader() {
  thread_local std::shared_ptr<CDownloader> downloader;
  return downloader;
}

void DropDownloader() {
  // The slot is emptied first, while this local keeps the downloader alive until the core's
  // reference is cut.
  const std::shared_ptr<CDownloader> downloader = std::exchange(g_Downloader(), nullptr);
  // The idle shutdown took the core's reference already; a core that still
  // holds one would keep both alive past the end.
  if (downloader && downloader->Main()) downloader->Main()->DownloaderRef(nullptr);
}

std::shared_ptr<CDownloader> CGetDownloader::GetDownloader() {
  if (g_Downloader()) return g_Downloader();
  try {
    InitLogHandler();
    // The web mode counts at creation; changing it later leaves a held downloader in place.
    const std::string progId = std::string(WebMode() ? "WEB" : "") + "FETCHWORK.CDownloader";
    auto created = std::dynamic_pointer_cast<CDownloader>(runtime::CreateObject(progId));
    if (!created) runtime::RaisePlatformError(runtime::errTypeMismatch, "CGetDownloader.GetDownloader");
    g_Downloader() = created;
    return created;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CGetDownloader", "GetDownloader", "");
    return nullptr;
  }
}

void CGetDownloader::SetDownloader(const std::shared_ptr<CDownloader>& oDownloader) { g_Downloader() = oDownloader; }

}  // namespace webfetchwork
