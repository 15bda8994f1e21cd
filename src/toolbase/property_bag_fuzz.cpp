// Arbitrary text given as the XML form of profiles and of application state
// values: it loads, or it is refused with a numbered error. Unreadable dates
// show a message box, which a scripted presenter answers.
#include <string>
#include <string_view>

#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"
#include "runtime/ui.hpp"
#include "toolbase/capp_state_data.hpp"
#include "toolbase/cprofiles.hpp"

NERIMO_FUZZ_TARGET(property_bag)(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  try {
    toolbase::CProfiles profiles;
    profiles.XML(text);
    (void)profiles.XML();
  } catch (const runtime::ComError&) {
  }
  try {
    toolbase::CAppStateData state;
    auto width = std::make_shared<toolbase::CAppStateDatum>();
    width->Initialize("Width", 1.0f);
    state.Add(width);
    state.XML(text);
    (void)state.XML();
  } catch (const runtime::ComError&) {
  }
  return 0;
}
