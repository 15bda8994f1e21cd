// The message boxes of the regional services (an unreadable server date, an
// unaccepted short date format, the question after a settings change), all
// titled with the product name. Used inside the library only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/com_error.hpp"

namespace toolbase::locale_messages {

// "Error converting server date and time to regional date time." CR LF, the
// error's description, ", Error Number : " and its number; critical.
void ShowDateError(const runtime::ComError& error);

// The short date format could not be read (too long); critical.
void ShowFormatUnreadable();
// The short date format is none of the accepted patterns; critical.
void ShowFormatInvalid();

// Whether to restore the previous short date format; the box's answer.
int32_t AskRestoreFormat();

}  // namespace toolbase::locale_messages
