// Query rows through the engine program to the front end: `fetchwork query`
// of 20,000 and of 200,000 rows (a text, an integer, a decimal and a date
// column) from the stand-in program, each run to its end with its login, the
// engine already running. The limit, in the same run: the same query from
// the same stand-in through a plain client of its own (connect, log in,
// send, read, inflate), its answer parsed in place with pugixml and each
// row made the same "a|b|c|d" line. Rounds of each side alternate; the
// medians, their ratio and the growth per 10x rows are printed.
//
// Its figures come from the `release` preset:
//   cmake --preset release && cmake --build --preset release -j4
//   build/release/bin/bench_query_rows [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench_programs.hpp"
#include "bench_support.hpp"
#include "dataserver/client.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSizes[] = {20000, 200000};

fs::path WriteFixture(const fs::path& folder) {
  const fs::path file = folder / "query_rows.sql";
  std::ofstream(file) << "CREATE TABLE BENCH_ROWS (ID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(60), "
                         "CELL_COUNT NUMBER(10), RATE NUMBER(12,4), STAMP DATE);\n"
                         "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < "
                      << kSizes[1]
                      << ")\n"
                         "INSERT INTO BENCH_ROWS SELECT I, 'Cell ' || I || ' north sector, band ' || (I % 7), "
                         "I * 13 % 100000, I * 0.731, datetime('2024-01-01 00:00:00', '+' || (I * 37) || ' seconds') "
                         "FROM N;\n";
  return file;
}

std::string Sql(int rows) {
  return "SELECT NAME, CELL_COUNT, RATE, STAMP FROM BENCH_ROWS WHERE ID <= " + std::to_string(rows) + " ORDER BY ID";
}

size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Ours: the front end's query command through the engine.
double ThroughEngine(int rows) {
  const auto start = Clock::now();
  const std::string out = bench::Fetchwork({"query", Sql(rows)});
  const double took = bench::SecondsSince(start);
  if (LineCount(out) < static_cast<size_t>(rows)) throw std::runtime_error("fetchwork printed too few rows");
  return took;
}

// The limit: the transport alone, and the same lines made.
double PlainClient(int port, int rows) {
  const auto start = Clock::now();
  dataserver::Client client("127.0.0.1", static_cast<uint16_t>(port), std::chrono::seconds(120));
  if (!client.Login("demo", "demo")) throw std::runtime_error("the limit's login was refused");
  std::string answer = client.Exchange(dataserver::SqlRequest(Sql(rows)), std::chrono::seconds(120));
  client.Close();
  pugi::xml_document document;
  if (!document.load_buffer_inplace(answer.data(), answer.size())) throw std::runtime_error("the answer is not XML");
  std::string lines;
  size_t count = 0;
  for (const pugi::xpath_node& row : document.select_nodes("//DATA/OBJECT")) {
    lines += row.node().child_value();
    lines += '\n';
    ++count;
  }
  if (count != static_cast<size_t>(rows) || lines.empty()) {
    throw std::runtime_error("the limit read " + std::to_string(count) + " rows");
  }
  return bench::SecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const bench::PrivatePrefix prefix;
  bench::AdoptDetachedPrograms();
  double ours[2] = {};
  double limit[2] = {};
  {
    bench::StandInProgram standIn({WriteFixture(prefix.Path())}, prefix.Path());
    bench::Fetchwork({"profile", "add", "bench", "--host", "127.0.0.1", "--port", std::to_string(standIn.Port()),
                      "--user", "demo", "--current"},
                     "demo\n");
    // The engine starts with the first command and stays while commands come.
    ThroughEngine(kSizes[0]);
    for (int size = 0; size < 2; ++size) {
      std::vector<double> o;
      std::vector<double> l;
      for (int round = 0; round < rounds; ++round) {
        o.push_back(ThroughEngine(kSizes[size]));
        l.push_back(PlainClient(standIn.Port(), kSizes[size]));
      }
      ours[size] = bench::Median(o);
      limit[size] = bench::Median(l);
    }
  }
  for (int size = 0; size < 2; ++size) {
    std::printf("%6d rows   engine to fetchwork %7.3f s   limit %7.3f s   ratio %.2f\n", kSizes[size], ours[size],
                limit[size], limit[size] / ours[size]);
  }
  std::printf("growth per 10x rows: ours %.1f, limit %.1f\n", ours[1] / ours[0], limit[1] / limit[0]);
  // The engine ends after its idle time; it was adopted, so it is reaped here.
  bench::ProgramUses uses;
  bench::ReapPrograms(uses, [](const bench::ProgramUses& u) { return u.contains("webfetchwork"); },
                      std::chrono::seconds(60));
  return 0;
}
