// Tooltip windows on Qt: the windows and their tools are kept as the
// in-memory table keeps them (handles, colours, delays, tools by owner and
// id), and each tool's text is shown through its owner widget's tooltip
// events: when Qt asks a registered owner for a tooltip, the text of the tool
// under the pointer (TextAt) shows, over the tool's rectangle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/tooltip_window.hpp"

class QObject;

namespace runtime_qt {

class QtTooltipWindows : public runtime::ui::InMemoryTooltipWindows {
public:
  QtTooltipWindows();
  ~QtTooltipWindows() override;

  runtime::ui::WindowHandle Create(uint32_t exStyle, uint32_t style) override;
  bool Destroy(runtime::ui::WindowHandle tooltip) override;
  bool AddTool(runtime::ui::WindowHandle tooltip, const runtime::ui::ToolInfo& tool) override;

private:
  friend class TooltipFilter;
  std::unique_ptr<QObject> filter_;
  std::vector<runtime::ui::WindowHandle> tooltips_;  // alive, newest last
};

}  // namespace runtime_qt
