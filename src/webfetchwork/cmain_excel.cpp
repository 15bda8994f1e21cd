// CMain's shared spreadsheet instance, output server and enterprise
// workbook names.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/class_registry.hpp"
#include "runtime/com_error.hpp"
#include "runtime/desktop.hpp"
#include "runtime/input_sink.hpp"
#include "runtime/ui.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/remote.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/run_journal.hpp"
#include "webfetchwork/task_runs.hpp"

namespace webfetchwork {

namespace {

using spreadsheet::remote::Application;

constexpr int32_t xlMinimized = -4140;
constexpr std::string_view kProgramTitle = "Fetchwork";

void Note(int indent, std::string_view text, int32_t severity = msghSeverityDiagnostic) {
  WriteLog(std::string(static_cast<size_t>(indent), ' ') + std::string(text), "Fetchwork", "CMain", "GetExcel",
           severity);
}

std::string BusyText() {
  const std::string pad(15, ' ');
  return "Excel is currently busy.  \r\n\r\nPlease correct the problem in Excel, return to this form, and select "
         "OK\r\n\r\nPossible solutions in Excel are: \r\n" +
         pad + "- exit edit mode\r\n" + pad + "- release focus of menu item\r\n" + pad +
         "- release focus of scroll bar\r\n" + pad + "- exit formula editor";
}

// OK on the busy box retries without end: a presenter that cannot ask anybody
// would answer its default button for ever, so for it Cancel is the default.
int32_t AskBusy() {
  int32_t style = runtime::ui::vbOKCancel | runtime::ui::vbExclamation;
  if (!runtime::ui::CurrentPresenter().CanAsk()) style |= runtime::ui::vbDefaultButton2;
  return runtime::ui::MsgBox(BusyText(), style, "Excel busy error");
}

}  // namespace

bool& g_ExcelIsNew() {
  thread_local bool value = false;
  return value;
}

bool& g_ExcelReused() {
  thread_local bool value = false;
  return value;
}

int32_t AskExcelBusy() { return AskBusy(); }

std::shared_ptr<Application> CMain::GetExcel(std::string& sCaption) {
  std::shared_ptr<Application> instance;
  // An instance ended for a macro past its deadline is replaced at once.
  if (m_Excel && m_Excel->Abandoned()) m_Excel.reset();
  if (m_Excel) {
    instance = m_Excel;
    g_ExcelIsNew() = false;
    g_ExcelReused() = true;
  } else {
    g_ExcelIsNew() = true;
    try {
      Note(32, "*Creating New Excel.");
      const std::shared_ptr<runtime::Object> created = runtime::CreateObject("Excel.Application");
      instance = std::dynamic_pointer_cast<Application>(created);
      if (!instance) {
        runtime::RaisePlatformError(runtime::errTypeMismatch, "CMain.GetExcel", "Excel.Application is no application");
      }
      g_ExcelReused() = false;
      Note(32, "*Excel Creation Succeeded.");
      // A macro that shows a report reaches the web client.
      instance->OnDisplay([weak = weak_from_this()](const std::string& path) {
        const auto self = weak.lock();
        std::shared_ptr<CDownloader> downloader = self ? self->m_DownloaderRef : nullptr;
        if (!downloader) downloader = g_Downloader();
        if (downloader) downloader->DisplayFile(path);
      });
      // A macro ended at its deadline never answers with what it saved.
      instance->OnSavedBeforeEnd([](const std::string& path) { RecordTaskOutput({}, path); });
      // The macro writes its status once it has saved: the run may have left it.
      instance->OnSaved([](const std::string& path) { JournalMacroSaved(path); });
    } catch (...) {
      runtime::ComError error = ErrorInHand();
      ReportError(error, "CMain", "GetExcel", "");
      return nullptr;
    }
  }

  // One call per step, so that OK on the busy box tries again the very call
  // that failed.
  bool minimized = false;
  const std::vector<std::function<void()>> steps = {
      [&] { instance->Interactive(false); },
      [&] { instance->Interactive(true); },
      [&] { minimized = instance->WindowState() == xlMinimized; },
      [&] {
        if (!minimized) instance->Caption("Beginning Download of Reports...");
      },
      [&] {
        if (!minimized) m_ExcelWindow = runtime::ui::FindWindow("XLMAIN", instance->Caption());
      },
      [&] {
        if (!minimized) instance->Caption("");
      },
      [&] {
        // Releases a button the user may be holding down in the instance.
        if (minimized || runtime::ui::GetForegroundWindow() != m_ExcelWindow) return;
        runtime::ui::mouse_event(runtime::ui::MOUSEEVENTF_LEFTUP);
        runtime::ui::mouse_event(runtime::ui::MOUSEEVENTF_RIGHTUP);
      },
      [&] { instance->WindowState(xlMinimized); },
      [&] { instance->Caption(sCaption.empty() ? std::string("Downloading") : sCaption); },
  };
  for (size_t step = 0; step < steps.size();) {
    try {
      steps[step]();
      ++step;
    } catch (...) {
      const runtime::ComError error = ErrorInHand();
      if (error.Number() == runtime::errRemoteServerUnavailable && m_ExcelRetries == 0) {
        m_Excel.reset();
        if (!runtime::ui::IsWindowVisible(m_ExcelWindow)) runtime::ui::PostCloseRequest(m_ExcelWindow);
        ++m_ExcelRetries;
        Note(0, "Downloader lost reference to Excel error.");
        std::string empty;
        return GetExcel(empty);
      }
      runtime::ui::MsgBox(std::to_string(error.Number()) + ": " + error.Description(), runtime::ui::vbOKOnly,
                          kProgramTitle);
      if (AskBusy() == runtime::ui::vbOK) continue;
      Note(0, "Excel busy error.", msghSeverityCritical);
      try {
        instance->Caption("");
      } catch (...) {
        // The instance may be the very thing that failed.
      }
      return nullptr;
    }
  }
  m_Excel = instance;
  m_ExcelRetries = 0;
  return m_Excel;
}

void CMain::ReleaseExcel() noexcept {
  if (!m_Excel) return;
  bool visible = true;
  runtime::ui::WindowHandle window = 0;
  try {
    visible = m_Excel->Visible();
    m_Excel->UserControl(true);
    if (!visible) {
      m_Excel->Caption("I'm outta here!");
      window = runtime::ui::FindWindow("XLMAIN", m_Excel->Caption());
    }
  } catch (...) {
    // An instance that has gone needs nothing more.
  }
  m_Excel.reset();
  if (!visible && window != 0) runtime::ui::PostCloseRequest(window);
}

std::shared_ptr<runtime::Object> CMain::GetOutputServer() {
  if (!m_OutputServer) {
    m_OutputServer = runtime::CreateObject("Emitstation.COutputServer");
    // The message handler cannot cross to another process; the server
    // reports through the notifier alone.
    std::vector<runtime::Variant> args{runtime::Variant(std::shared_ptr<runtime::Object>(shared_from_this())),
                                       runtime::Variant()};
    runtime::CallByName(m_OutputServer, "Initialize", args);
  }
  return m_OutputServer;
}

void CMain::SaveEnterpriseWorkbookName(std::string& sWorkbookName, std::string_view EnterpriseGuid) {
  if (!m_EnterpriseWorkbooks) m_EnterpriseWorkbooks = std::make_shared<runtime::KeyedCollection<std::string>>();
  if (m_EnterpriseWorkbooks->Exists(EnterpriseGuid)) return;
  m_EnterpriseWorkbooks->Add(sWorkbookName, EnterpriseGuid);
}

void CMain::RemoveEnterpriseWorkbook(std::string_view EnterpriseGuid) {
  if (m_EnterpriseWorkbooks && m_EnterpriseWorkbooks->Exists(EnterpriseGuid)) {
    m_EnterpriseWorkbooks->Delete(EnterpriseGuid);
  }
}

std::string CMain::GetEnterpriseWorkbookName(std::string_view EnterpriseGuid) const {
  if (!m_EnterpriseWorkbooks) return {};
  const std::string* name = m_EnterpriseWorkbooks->Item(EnterpriseGuid);
  return name ? *name : std::string();
}

}  // namespace webfetchwork
