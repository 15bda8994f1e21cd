// Arbitrary bytes to the server's frame and request reader. Input that starts
// with the request type byte 2 is a stream of frames to one logged-in session;
// any other input is one request text. Every request is answered with a type
// 0 text or an XML RESPONSE that holds an Id and a child; nothing escapes.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "dataserver/client.hpp"
#include "dataserver/database.hpp"
#include "dataserver/session.hpp"
#include "markupworks/data_server_frame.hpp"
#include "runtime/testing/fuzz.hpp"
#include "runtime/xml.hpp"
#include "toolbase/mutility_password.hpp"

namespace {

namespace fs = std::filesystem;
namespace sqlite = runtime::sqlite;
using namespace dataserver;

#ifdef NERIMO_SOURCE_DIR
const fs::path kFolder = fs::path(NERIMO_SOURCE_DIR) / "tools/dataserver";
#else
const fs::path kFolder = fs::path(__FILE__).parent_path();
#endif

// The demo database, made once; every input gets a copy of its own.
class Template {
public:
  Template() {
    Database setup(sqlite::Connection(":memory:"));
    for (const char* script : {"schema.sql", "demo_fixture.sql"}) {
      std::ifstream in(kFolder / script);
      setup.Connection().Exec(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    Copy(setup.Connection(), db_);
  }

  std::unique_ptr<Database> Fresh() const {
    sqlite::Connection copy(":memory:");
    Copy(db_, copy);
    auto db = std::make_unique<Database>(std::move(copy));
    // A statement without end, or with rows without end, stops.
    db->Limits({std::chrono::seconds(1), 1 << 20, {}});
    return db;
  }

private:
  static void Copy(const sqlite::Connection& from, sqlite::Connection& to) {
    sqlite3_backup* backup = sqlite3_backup_init(to.Handle(), "main", from.Handle(), "main");
    if (backup == nullptr) throw std::runtime_error("cannot copy the demo database");
    sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
  }

  sqlite::Connection db_{":memory:"};
};

void Check(const Answer& answer) {
  if (answer.type == kFrameFailure) return;
  if (answer.type != kFrameAnswer) throw std::logic_error("an answer of type " + std::to_string(answer.type));
  runtime::xml::Document doc;
  if (!doc.loadXML(answer.payload)) throw std::logic_error("an answer that is not XML: " + answer.payload);
  const runtime::xml::Node root = doc.documentElement();
  if (root.nodeName() != "RESPONSE" || !root.getAttribute("Id") || !root.hasChildNodes()) {
    throw std::logic_error("an answer without RESPONSE, Id or child: " + answer.payload);
  }
}

}  // namespace

NERIMO_FUZZ_TARGET(dataserver_requests)(const uint8_t* data, size_t size) {
  static const Template demo;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // No forwarding: an input must not reach out to hosts it names.
  Session session(demo.Fresh(), SessionOptions{kFolder / "demo_spool", false});
  Check(session.Handle(markupworks::LoginRequest("demo", toolbase::MUtility::EncryptUserPassword("demo"))));
  if (input.empty() || input[0] != kFrameRequest) {
    Check(session.Handle(input));
    return 0;
  }
  FrameReader reader(1 << 20, FrameReader::Requests);
  reader.Feed(input);
  for (int handled = 0; handled < 64; ++handled) {
    const auto frame = reader.Next();
    if (!frame) break;
    Check(session.Handle(frame->payload));
  }
  return 0;
}
