// CGetDownloader: the program's global object that hands out the one
// downloader of the process (g_Downloader), creating it by ProgID on first
// use with the diagnostic log set up just before.
#pragma once

#include <memory>

namespace webfetchwork {

class CDownloader;

// The process's downloader (the thread's, as all module data); empty until
// GetDownloader or SetDownloader.
std::shared_ptr<CDownloader>& g_Downloader();
// Lets go of the process's downloader and cuts its core's reference back, so
// both end now (their log lines, the ".tmp" purge), while the log works.
void DropDownloader();

class CGetDownloader {
public:
  // "WEBFETCHWORK.CDownloader" when the web mode is set, else
  // "FETCHWORK.CDownloader"; a failure is reported and gives nothing.
  static std::shared_ptr<CDownloader> GetDownloader();
  static void SetDownloader(const std::shared_ptr<CDownloader>& oDownloader);
};

}  // namespace webfetchwork
