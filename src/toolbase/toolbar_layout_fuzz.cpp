// Arbitrary text given as a saved toolbar layout over a bar of three bands:
// it applies, or its failure is shown in a message box (which a scripted
// presenter answers); the bar keeps its three bands either way.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/cool_bar.hpp"
#include "runtime/testing/fuzz.hpp"
#include "runtime/ui.hpp"
#include "toolbase/ctoolbars.hpp"

namespace {

class Form : public toolbase::ICoolBarAccessor {
public:
  Form() {
    for (const char* key : {"File", "Edit", "View"}) bar->Bands()->AddBand(key, true, false, 1500);
  }
  std::shared_ptr<runtime::Object> CoolBar() override { return bar; }
  std::shared_ptr<runtime::Object> ToolBar(std::string_view) override { return nullptr; }

  std::shared_ptr<runtime::ui::InMemoryCoolBar> bar = std::make_shared<runtime::ui::InMemoryCoolBar>();
};

}  // namespace

NERIMO_FUZZ_TARGET(toolbar_layout)(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  Form form;
  toolbase::CToolbars layout;
  layout.Initialize(form);
  layout.XML(form, text);
  if (layout.Count() != 3) throw std::logic_error("the layout lost or gained a toolbar");
  if (form.bar->Bands()->Items().size() != 3) throw std::logic_error("the bar lost or gained a band");
  (void)layout.XML(form);
  return 0;
}
