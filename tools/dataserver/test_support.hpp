// Helpers of the stand-in's own tests (included by *_test.cpp only): the
// scripts of the source folder, a fresh database file made from them, and a
// server started in-process on a free port.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataserver/client.hpp"
#include "dataserver/database.hpp"
#include "dataserver/server.hpp"

namespace dataserver::testing {

inline std::filesystem::path SourceFolder() {
  return std::filesystem::path(NERIMO_SOURCE_DIR) / "tools" / "dataserver";
}

inline std::vector<std::filesystem::path> DemoScripts() {
  return {SourceFolder() / "schema.sql", SourceFolder() / "demo_fixture.sql"};
}

// A folder of its own under the temporary folder, removed afterwards.
class TempFolder {
public:
  TempFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "nerimo-dataserver-test-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

private:
  std::filesystem::path path_;
};

// A database file with the schema and the demo fixture.
class TempDatabase {
public:
  TempDatabase() : file_(folder_.Path() / "test.db") {
    Database setup(file_);
    for (const auto& script : DemoScripts()) {
      std::ifstream in(script);
      runtime::sqlite::Transaction whole(setup.Connection());
      setup.Connection().Exec(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
      whole.Commit();
    }
  }
  const std::filesystem::path& File() const { return file_; }

private:
  TempFolder folder_;
  std::filesystem::path file_;
};

inline ServerOptions DemoOptions() {
  ServerOptions options;
  options.port = 0;
  options.scripts = DemoScripts();
  options.spool = SourceFolder() / "demo_spool";
  return options;
}

// A server on a free port of 127.0.0.1, stopped at the end of the test.
class TestServer {
public:
  explicit TestServer(ServerOptions options = DemoOptions()) : server_(std::move(options)) { server_.Start(); }

  Server& server() { return server_; }
  uint16_t Port() const { return server_.Port(); }
  Client Connect() { return Client("127.0.0.1", Port()); }
  Client LoggedIn() {
    Client client = Connect();
    if (!client.Login("demo", "demo")) throw std::runtime_error("the demo login was refused");
    return client;
  }

private:
  Server server_;
};

}  // namespace dataserver::testing
