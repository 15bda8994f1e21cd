/*
 * Puts together the texts of the regional services' message boxes and shows them through the
 * message handler. The public functions go through one helper, which asks for the product name at
 * the time of the call and uses it as the title. The error boxes drop the answer; the question
 * hands it back to the caller, who has to act on it.
 */
#include "toolbase/internal/locale_messages.hpp"

#include "noticedesk/gmsghandler.hpp"
#include "toolbase/mutility_identity.hpp"

namespace toolbase::locale_messages {

namespace {

using noticedesk::GMsgHandler;
using MUtility::ProductName;

int32_t Show(std::string_view text, int32_t style) { return GMsgHandler.ShowMsgBox(text, style, ProductName()); }

}  // namespace

void ShowDateError(const runtime::ComError& error) {
  Show("Error converting server date and time to regional date time.\r\n" + error.Description() +
           ", Error Number : " + std::to_string(error.Number()),
       noticedesk::msghCritical);
}

void ShowFormatUnreadable() {
  Show("System Date Information is not setup.  Please Setup\r"
       "your System date in the Regional Settings in the control\r"
       "panel and run the program again.",
       noticedesk::msghCritical);
}

void ShowFormatInvalid() {
  // The name in the text is read during the same call as the title; lines end in a bare CR,
  // whereas the date error uses CR LF.
  Show("INVALID DATE FORMAT\r"
       "The system date format is not compatible with the " +
           ProductName() +
           " application's date format.\r"
           "Please use the Regional Settings in the Control Panel to set the date format.\r"
           "For day, use d or dd.\r"
           "For month, use M or MM.\r"
           "For year, use yy or yyyy.\r"
           "For the separator use / (slash), - (dash), or . (period).\r"
           "The order must be one of these: month/day/year, day/month/year, or year/month/day.\r"
           "Examples: MM/dd/yy or yyyy/MM/dd",
       noticedesk::msghCritical);
}

int32_t AskRestoreFormat() {
  return Show("The application cannot continue with the current regional date settings. "
              "Do you want to reset your regional date settings back to the old known setting? "
              "If you choose NO, then application will terminate.",
              noticedesk::msghYesNo + noticedesk::msghExclamation);
}

}  // namespace toolbase::locale_messages
