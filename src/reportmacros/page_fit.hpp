// How a report macro fits a sheet on paper: pages wide or tall above 0 fit
// the sheet to that many pages (0 leaves that direction free), else a zoom
// from 10 to 400 scales it. A count of 0 means "no fit", as the steering
// files and pace blocks write it.
//
//   FitPage(rpt, *sheet.PageSetup(), {.pagesWide = 1, .pagesTall = 0, .zoom = 80}, "ManRedRatio");
#pragma once

#include <cstdint>
#include <string_view>

#include "spreadsheet/fwd.hpp"

namespace bookkit {
class GRptUtilities;
}

namespace reportmacros {

struct PageFit {
  int32_t pagesWide = 0;
  int32_t pagesTall = 0;
  int32_t zoom = 0;
};

// A zoom outside 10 to 400 other than 0 is logged under `zoomName` and ignored.
void FitPage(bookkit::GRptUtilities& rpt, spreadsheet::PageSetup& page, const PageFit& fit, std::string_view zoomName);

}  // namespace reportmacros
