// The program's dispatch on arbitrary calls: every call is answered with a
// value or a numbered error, never a crash. The input is JSON {"client",
// "object", "member", "args"}; a list of such calls runs in order on one
// dispatch, so handles handed out can be used (or misused by another client)
// by the calls after. Logins are left out: they would reach whatever host the
// input names.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/class_registration.hpp"
#include "webfetchwork/program_dispatch.hpp"

NERIMO_FUZZ_TARGET(program_dispatch)(const uint8_t* data, size_t size) {
  const auto calls = nlohmann::json::parse(data, data + size, nullptr, false);
  if (calls.is_discarded()) return 0;
  webfetchwork::RegisterWebFetchworkClasses();
  {
    size_t pushed = 0;
    webfetchwork::ProgramDispatch dispatch(
        [&](runtime::ipc::ClientId, std::string_view, const nlohmann::json&) { ++pushed; });
    const nlohmann::json list = calls.is_array() ? calls : nlohmann::json::array({calls});
    for (const auto& call : list) {
      if (!call.is_object()) continue;
      const auto text = [&](const char* name) {
        const auto field = call.find(name);
        return field != call.end() && field->is_string() ? field->get<std::string>() : std::string();
      };
      const std::string member = text("member");
      if (runtime::EqualsIgnoreCase(member, "WebInit") || runtime::EqualsIgnoreCase(member, "Init")) continue;
      const auto client = call.find("client");
      const runtime::ipc::ClientId id =
          client != call.end() && client->is_number_unsigned() ? client->get<uint64_t>() % 3 : 1;
      const auto args = call.find("args");
      try {
        dispatch.Handle(id, text("object"), member, args != call.end() ? *args : nlohmann::json::array());
      } catch (const runtime::ComError&) {
      }
    }
    dispatch.ClientGone(1);
    dispatch.ClientGone(2);
  }
  // The next input starts without the process's downloader.
  webfetchwork::DropDownloader();
  return 0;
}
