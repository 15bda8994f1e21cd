/*
 * Gives two fixed texts and the install folder, which is asked of Bookforge's registry code at
 * each call.
 */
#include "bookkit/gqud_utilities.hpp"

#include "bookforge/registry.hpp"

namespace bookkit {

std::string GQUDUtilities::GetQUDHelpPath() const { return "\\Help\\Orvane"; }

std::string GQUDUtilities::GetQUDUserGuideName() const { return "quduserguide.chm"; }

std::string GQUDUtilities::GetAppRootFolder() const { return bookforge::Registry::GetAppRootFolder(); }

}  // namespace bookkit
