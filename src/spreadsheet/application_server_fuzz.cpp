// The automation link's request handling on arbitrary calls: every call is
// answered with a value or a numbered error, never a crash. The input is
// JSON {"object", "member", "args"}; a list of such calls runs in order on one
// server, so handles handed out can be used by the calls after.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/application_server.hpp"

NERIMO_FUZZ_TARGET(application_server)(const uint8_t* data, size_t size) {
  const auto calls = nlohmann::json::parse(data, data + size, nullptr, false);
  if (calls.is_discarded()) return 0;
  auto app = std::make_shared<spreadsheet::Application>();
  spreadsheet::ApplicationServerOptions options;
  options.window = false;
  spreadsheet::ApplicationServer server(app, options);
  const nlohmann::json list = calls.is_array() ? calls : nlohmann::json::array({calls});
  for (const auto& call : list) {
    if (!call.is_object()) continue;
    const auto text = [&](const char* name) {
      const auto field = call.find(name);
      return field != call.end() && field->is_string() ? field->get<std::string>() : std::string();
    };
    const std::string member = text("member");
    // Opening files reads whatever path the input names (a device never ends).
    if (member.size() == 4 && (member[0] == 'O' || member[0] == 'o')) continue;
    const auto args = call.find("args");
    try {
      server.Handle(1, text("object"), member, args != call.end() ? *args : nlohmann::json::array());
    } catch (const runtime::ComError&) {
    }
  }
  return 0;
}
