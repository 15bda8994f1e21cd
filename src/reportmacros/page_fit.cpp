/*
 * Applies a PageFit to a sheet's page setup, where a page count above 0 in either direction takes
 * precedence over the zoom.
 */
#include "reportmacros/page_fit.hpp"

#include <string>

#include "bookkit/grpt_utilities.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/page_setup.hpp"

namespace reportmacros {

void FitPage(bookkit::GRptUtilities& rpt, spreadsheet::PageSetup& page, const PageFit& fit, std::string_view zoomName) {
  // A count of 0 or below becomes False, so 1 wide and 0 tall gives 1 and False.
  const auto pages = [](int32_t count) { return count > 0 ? runtime::Variant(count) : runtime::Variant(false); };
  if (fit.pagesWide > 0 || fit.pagesTall > 0) {
    page.Zoom(runtime::Variant(false));
    page.FitToPagesWide(pages(fit.pagesWide));
    page.FitToPagesTall(pages(fit.pagesTall));
  } else if (fit.zoom >= 10 && fit.zoom <= 400) {
    page.Zoom(runtime::Variant(fit.zoom));
  } else if (fit.zoom != 0) {
    rpt.LogMessage("Informational", std::string(zoomName) + " " + std::to_string(fit.zoom) + " is ignored.");
  }
}

}  // namespace reportmacros
