// A small client of ours: logs in to a data server and prints the rows of SQL
// queries, one line per row, the values separated by " | " and NULL shown as
// NULL.
//   dataserver_client --port 6444 --user demo --password secret --sql "SELECT 1 FROM DUAL"
#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>

#include "dataserver/answers.hpp"
#include "dataserver/client.hpp"
#include "runtime/com_error.hpp"
#include "runtime/program_args.hpp"
#include "runtime/xml.hpp"

namespace {

// Prints the column names through the same helper as the rows, so a result without rows still
// shows its heading, followed by "(0 rows)".
void Print(const dataserver::answers::Table& table) {
  auto line = [](const std::vector<std::string>& values) {
    std::string text;
    // The separator goes in front of each value but the first, so no line ends with one.
    for (size_t i = 0; i < values.size(); ++i) text += (i > 0 ? " | " : "") + values[i];
    std::cout << text << "\n";
  };
  line(table.columns);
  for (const auto& row : table.rows) {
    std::vector<std::string> values;
    // A missing value is printed like the text "NULL"; the output does not tell the two apart.
    for (const auto& value : row) values.push_back(value ? *value : "NULL");
    line(values);
  }
  std::cout << "(" << table.rows.size() << (table.rows.size() == 1 ? " row)\n" : " rows)\n");
}

// The server's message when the answer is an ERROR, else "".
std::string ErrorOf(const std::string& answer) {
  // The caller takes an empty result as success. An answer that cannot be parsed therefore gets a
  // text of its own, and an ERROR without a Message attribute still yields "error".
  runtime::xml::Document doc;
  if (!doc.loadXML(answer)) return "the answer is not XML";
  const runtime::xml::Node error = doc.selectSingleNode("/RESPONSE/ERROR");
  return error ? error.getAttribute("Message").value_or("error") : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  uint16_t port = 6444;
  std::string user, password;
  std::vector<std::string> queries;
  bool raw = false;

  CLI::App app;
  app.add_option("--host", host, "Data server host")->capture_default_str();
  // Starts at 1 because a client needs a real port; 0 has a meaning only for a server that
  // listens.
  runtime::InRange(app.add_option("--port", port, "Data server port"), 1, 65535)->capture_default_str();
  app.add_option("--user", user, "User name")->required();
  app.add_option("--password", password, "Password (sent scrambled)");
  app.add_option("--sql", queries, "SQL to run; repeat for more");
  app.add_flag("--raw", raw, "Print the answer texts as they arrive");
  const runtime::ProgramAbout about{
      "dataserver_client", "Logs in to a data server and prints the rows of SQL queries.",
      "dataserver_client --port 6444 --user demo --password secret --sql \"SELECT 1 FROM DUAL\""};
  // Holds an exit code when the program is to end here, as after a wrong command line.
  if (const std::optional<int> ended = runtime::ParseProgramArgs(app, about, argc, argv)) return *ended;

  try {
    dataserver::Client client(host, port);
    // A refused login comes back as false, while other failures arrive as a ComError in the
    // handler below. Both end with exit code 1.
    if (!client.Login(user, password)) {
      std::cerr << "dataserver_client: the server refused the login of " << user << "\n";
      return 1;
    }
    std::cout << "Logged in to " << host << ":" << port << " as " << user << "\n";
    for (const std::string& sql : queries) {
      std::cout << "\nSQL> " << sql << "\n";
      const std::string answer = client.Exchange(dataserver::SqlRequest(sql));
      // Comes before the error check, so --raw also shows answers that hold an ERROR.
      if (raw) std::cout << answer << "\n";
      if (const std::string error = ErrorOf(answer); !error.empty()) {
        std::cout << "ERROR: " << error << "\n";
        // An error ends this query alone; the next one still runs and the exit code stays 0.
        continue;
      }
      // There is no table when the answer carries no dataset, as for a statement that returns no
      // rows of its own.
      if (const auto table = dataserver::answers::ReadDataset(answer)) {
        Print(*table);
      } else {
        std::cout << "(done)\n";
      }
    }
  } catch (const runtime::ComError& error) {
    std::cerr << "dataserver_client: " << error.Description() << "\n";
    return 1;
  }
  return 0;
}
