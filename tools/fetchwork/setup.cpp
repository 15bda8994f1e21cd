// What an installer wrote on the machine, and where the user finds things.
#include <cstdio>

#include "fetchwork/commands.hpp"
#include "fetchwork/output.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/prefix.hpp"
#include "runtime/process.hpp"
#include "runtime/registry.hpp"
#include "toolbase/cemail_options.hpp"
#include "toolbase/mutility_identity.hpp"

namespace fetchwork {

namespace {

// The web build's fixed install folder; the engine, the workbook loggers and
// the e-mail client then append to the one StatusMonitor.log below it.
constexpr std::string_view kInstallFolder = "C:\\Program Files\\Viz 2.1 Odivuro Zazivoz";
constexpr std::string_view kSetupKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo\\Setup";
constexpr std::string_view kStatusSettingsKey =
    "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\StatusMonitor\\Settings";
constexpr std::string_view kMailClientKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\Mail";
constexpr auto kMacroInstallDeadline = std::chrono::seconds(120);

}  // namespace

// The installer's values: the install folder, logging of every level, a
// default mail application and the e-mail settings; then the macro folder,
// which sheetapp owns.
int Setup(const SetupOptions& o) {
  const auto store = runtime::RegistryStore::Current();
  store->Batch([&] {
    store->SetValue(store->CreateKey(kSetupKey), "AppRootFolder", kInstallFolder);
    const runtime::RegistryKey status = store->CreateKey(kStatusSettingsKey);
    store->SetValue(status, "Logging", "True");
    store->SetValue(status, "LogLevel", "3");
    store->SetValue(store->CreateKey(kMailClientKey), "", "Postwire");
    store->CreateKey(toolbase::MUtility::kUserRootKey);
  });
  toolbase::CEMailOptions mail;
  mail.LoadData();
  if (!o.smtpHost.empty()) mail.SMTPServer(o.smtpHost);
  if (!o.smtpPort.empty()) mail.SMTPPort(o.smtpPort);
  if (!o.sender.empty()) mail.ReplyEmailAddress(o.sender);
  mail.SaveData();

  const std::filesystem::path install = runtime::MapWindowsPath(kInstallFolder);
  const runtime::ToolRun run = runtime::RunToEnd(runtime::ProgramPath("sheetapp").string(),
                                                 {"--install-macros", install.string()}, "", kMacroInstallDeadline);
  if (run.exitCode != 0) {
    throw Failure(kExitFailed, "sheetapp could not install the macro folder: " + PlainText(run.output));
  }
  std::printf("Prefix: %s\n", runtime::Prefix().c_str());
  std::printf("Install folder: %s\n", install.c_str());
  std::printf("Status log: %s\n", (install / "Logs" / "StatusMonitor.log").c_str());
  std::printf("Engine error log: %s\n", ProgramErrorLog().c_str());
  if (mail.SMTPServer().empty()) {
    std::printf("Mail server: none; 'fetchwork setup --smtp-host HOST --smtp-port PORT --sender ADDRESS' sets one\n");
  } else {
    std::printf("Mail server: %s:%s, sender %s\n", mail.SMTPServer().c_str(), mail.SMTPPort().c_str(),
                mail.ReplyEmailAddress().empty() ? "none" : mail.ReplyEmailAddress().c_str());
  }
  return kExitOk;
}

}  // namespace fetchwork
