// Query rows through the engine program to the front end: `fetchwork query`
// of 20,000 and of 200,000 rows (a text, an integer, a decimal and a date
// column) from the stand-in program, each run to its end with its login. The
// engine ends 300 ms after its last client, so a round of ours that follows
// a long round of the limit's also pays for the engine's start, as a user's
// first query does. The limit, in the same run: the same query from
// the same stand-in through a plain client (connect, log in, send, read,
// inflate) in a program started afresh each round, as fetchwork is (this
// program, started again), its answer parsed in place with pugixml and each
// row made the line fetchwork prints: the decimal and the date shown as the
// product shows them, and every round's lines checked equal to fetchwork's.
// Rounds of each side alternate; the medians, their ratio and the growth per
// 10x rows are printed.
//
// Both sides wait on the same stand-in, whose SQL takes much of either's
// real time, so the goal reads on the clients' processor time: ours is the
// front end's and that of every program of ours it keeps busy (the engine,
// the log writer), the limit's that of its program; both are printed, and
// the limit's run in this process too, its memory warm from earlier rounds.
// fetchwork starts the engine with its heap in large pages; the limit's
// heap is in large pages too (else the limit alone pays for faulting in
// small pages).
//
// Its figures come from the `release` preset:
//   cmake --preset release && cmake --build --preset release -j4
//   build/release/bin/bench_query_rows [rounds]
#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_programs.hpp"
#include "bench_support.hpp"
#include "dataserver/client.hpp"
#include "runtime/process.hpp"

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

// The processor seconds so far of this process's children that have ended
// and been waited for (the front end's runs), and of the programs below it
// still running but the stand-in (the servers the front end started, which
// come to this process when their starter ends, and whatever they start),
// by program: the ended ones under "fetchwork".
std::map<std::string, double> ClientProcessorSeconds() {
  rusage ended{};
  ::getrusage(RUSAGE_CHILDREN, &ended);
  std::map<std::string, double> seconds{{"fetchwork", bench::ProcessorSeconds(ended)}};
  std::map<pid_t, std::string> names;
  std::multimap<pid_t, pid_t> children;  // by parent
  DIR* proc = ::opendir("/proc");
  if (!proc) throw std::runtime_error("cannot read /proc");
  while (const dirent* entry = ::readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) state parent ...": the name may hold spaces, not ")".
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (line.compare(open + 1, close - open - 1, "dataserver") == 0) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (!(rest >> state >> parent)) continue;
    children.emplace(parent, std::stoi(pid));
    names[std::stoi(pid)] = line.substr(open + 1, close - open - 1);
  }
  ::closedir(proc);
  std::vector<pid_t> below{::getpid()};
  for (size_t at = 0; at < below.size(); ++at) {
    const auto [first, last] = children.equal_range(below[at]);
    for (auto child = first; child != last; ++child) {
      below.push_back(child->second);
      clockid_t clock{};
      timespec used{};
      if (::clock_getcpuclockid(child->second, &clock) != 0 || ::clock_gettime(clock, &used) != 0) continue;
      seconds[names[child->second]] += static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
    }
  }
  return seconds;
}

struct Round {
  double seconds = 0;
  double processor = 0;
  std::string lines;  // what the side printed or made
};

// Our programs' processor seconds at the larger size, all rounds, by program.
std::map<std::string, double> gOurProcessor;

size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Ours: the front end's query command through the engine.
Round ThroughEngine(int rows) {
  const std::map<std::string, double> before = ClientProcessorSeconds();
  const auto start = Clock::now();
  const std::string out = bench::Fetchwork({"query", Sql(rows)});
  Round round{bench::SecondsSince(start), 0, {}};
  for (const auto& [name, seconds] : ClientProcessorSeconds()) {
    const auto earlier = before.find(name);
    const double used = seconds - (earlier == before.end() ? 0 : earlier->second);
    round.processor += used;
    if (rows == kSizes[1]) gOurProcessor[name] += used;
  }
  if (LineCount(out) < static_cast<size_t>(rows)) throw std::runtime_error("fetchwork printed too few rows");
  round.lines = out;
  return round;
}

// The limit: the transport alone, and the same lines made.
Round PlainClient(int port, int rows) {
  const double processor = bench::OwnProcessorSeconds();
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
    // The row as sent, but its last two fields as fetchwork shows them in
    // the default regional settings: the decimal, sent to 17 digits, to 15;
    // the date, sent as "yyyy/mm/dd hh:mm:ss", as "mm/dd/yyyy hh:mm:ss", no
    // time at midnight.
    const std::string_view text = row.node().child_value();
    const size_t bar = text.rfind('|');
    const size_t rateBar = bar == std::string_view::npos || bar == 0 ? bar : text.rfind('|', bar - 1);
    const std::string_view date = text.substr(bar + 1);
    double rate = 0;
    if (rateBar == std::string_view::npos || date.size() != 19 ||
        std::from_chars(text.data() + rateBar + 1, text.data() + bar, rate).ptr != text.data() + bar) {
      throw std::runtime_error("a row without its decimal and date");
    }
    lines += text.substr(0, rateBar + 1);
    char digits[32];
    lines.append(digits, std::to_chars(digits, digits + sizeof digits, rate, std::chars_format::general, 15).ptr);
    lines += '|';
    lines += date.substr(5, 5);
    lines += '/';
    lines += date.substr(0, 4);
    if (date.substr(10) != " 00:00:00") lines += date.substr(10);
    lines += '\n';
    ++count;
  }
  if (count != static_cast<size_t>(rows) || lines.empty()) {
    throw std::runtime_error("the limit read " + std::to_string(count) + " rows");
  }
  return {bench::SecondsSince(start), bench::OwnProcessorSeconds() - processor, std::move(lines)};
}

// The limit as a program of its own, started afresh each round as
// fetchwork is, its heap in large pages as the engine's, its lines written
// to a pipe as fetchwork's are: its processor time is all it used, from its
// start to its end.
Round PlainProgram(int port, int rows) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("GLIBC_TUNABLES=")) environment.emplace_back(*entry);
  }
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  environment.push_back("GLIBC_TUNABLES=" + runtime::LargePageTunables(tunables != nullptr ? tunables : ""));
  std::vector<char*> entries;
  for (std::string& entry : environment) entries.push_back(entry.data());
  entries.push_back(nullptr);
  const auto start = Clock::now();
  int out = -1;
  const pid_t pid = bench::SpawnWithOutput(
      {fs::read_symlink("/proc/self/exe").string(), "--limit-round", std::to_string(port), std::to_string(rows)}, false,
      out, entries.data());
  std::string lines;
  std::vector<char> buffer(size_t{1} << 16);
  for (;;) {
    const ssize_t got = ::read(out, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    lines.append(buffer.data(), static_cast<size_t>(got));
  }
  ::close(out);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the limit's program failed");
  }
  return {bench::SecondsSince(start), bench::ProcessorSeconds(usage), std::move(lines)};
}

}  // namespace

int main(int argc, char** argv) {
  // The limit run in this process has large pages too. glibc reads its
  // tunables only as a program starts: this one starts itself again with
  // them, then gives the user's back, so the programs it starts (fetchwork,
  // the stand-in) get them as a user's would.
  constexpr const char* kUsers = "BENCH_QUERY_ROWS_USERS_TUNABLES";
  if (const char* users = std::getenv(kUsers)) {
    // "=" and the value, or nothing where there was none.
    if ((*users == '\0' ? ::unsetenv("GLIBC_TUNABLES") : ::setenv("GLIBC_TUNABLES", users + 1, 1)) != 0 ||
        ::unsetenv(kUsers) != 0) {
      std::perror("bench_query_rows: cannot give back the user's tunables");
      return 1;
    }
  } else if (const char* tunables = std::getenv("GLIBC_TUNABLES");
             tunables == nullptr || runtime::LargePageTunables(tunables) != tunables) {
    const std::string kept = tunables != nullptr ? "=" + std::string(tunables) : "";
    if (::setenv(kUsers, kept.c_str(), 1) != 0 ||
        ::setenv("GLIBC_TUNABLES", runtime::LargePageTunables(tunables != nullptr ? tunables : "").c_str(), 1) != 0) {
      std::perror("bench_query_rows: cannot ask for large pages");
      return 1;
    }
    ::execv("/proc/self/exe", argv);
    std::perror("bench_query_rows: cannot start itself again with large pages");
    return 1;
  }
  if (argc == 4 && std::string_view(argv[1]) == "--limit-round") {
    const Round plain = PlainClient(std::atoi(argv[2]), std::atoi(argv[3]));
    return std::fwrite(plain.lines.data(), 1, plain.lines.size(), stdout) == plain.lines.size() &&
                   std::fflush(stdout) == 0
               ? 0
               : 1;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const bench::PrivatePrefix prefix;
  bench::AdoptDetachedPrograms();
  Round ours[2];
  Round limit[2];
  Round warm[2];
  {
    bench::StandInProgram standIn({WriteFixture(prefix.Path())}, prefix.Path());
    bench::Fetchwork({"profile", "add", "bench", "--host", "127.0.0.1", "--port", std::to_string(standIn.Port()),
                      "--user", "demo", "--current"},
                     "demo\n");
    // The engine starts with the first command and stays while commands come.
    ThroughEngine(kSizes[0]);
    for (int size = 0; size < 2; ++size) {
      std::vector<double> o[2];
      std::vector<double> l[2];
      std::vector<double> w[2];
      for (int round = 0; round < rounds; ++round) {
        const Round our = ThroughEngine(kSizes[size]);
        const Round plain = PlainProgram(standIn.Port(), kSizes[size]);
        const Round inHere = PlainClient(standIn.Port(), kSizes[size]);
        if (plain.lines != our.lines || inHere.lines != our.lines) {
          std::fprintf(stderr, "bench_query_rows: the limit's lines differ from fetchwork's at %d rows\n",
                       kSizes[size]);
          return 1;
        }
        o[0].push_back(our.seconds);
        o[1].push_back(our.processor);
        l[0].push_back(plain.seconds);
        l[1].push_back(plain.processor);
        w[0].push_back(inHere.seconds);
        w[1].push_back(inHere.processor);
      }
      ours[size] = {bench::Median(o[0]), bench::Median(o[1]), {}};
      limit[size] = {bench::Median(l[0]), bench::Median(l[1]), {}};
      warm[size] = {bench::Median(w[0]), bench::Median(w[1]), {}};
    }
  }
  for (int size = 0; size < 2; ++size) {
    std::printf("%6d rows   processor: our programs %7.3f s   limit %7.3f s   ratio %.2f (goal >= 0.5)\n",
                kSizes[size], ours[size].processor, limit[size].processor,
                limit[size].processor / ours[size].processor);
    std::printf("%6s        real time: engine to fetchwork %7.3f s   limit %7.3f s   ratio %.2f (both wait on the "
                "stand-in)\n",
                "", ours[size].seconds, limit[size].seconds, limit[size].seconds / ours[size].seconds);
  }
  std::printf("the limit run in this process instead, its memory warm from earlier rounds (no goal): processor "
              "%.3f s, %.3f s; ratio %.2f, %.2f\n",
              warm[0].processor, warm[1].processor, warm[0].processor / ours[0].processor,
              warm[1].processor / ours[1].processor);
  std::printf("%6d rows   our programs' processor per round:", kSizes[1]);
  for (const auto& [name, seconds] : gOurProcessor) std::printf(" %s %.3f s", name.c_str(), seconds / rounds);
  std::printf("\n");
  std::printf("growth per 10x rows, processor: ours %.1f, limit %.1f; real time: ours %.1f, limit %.1f\n",
              ours[1].processor / ours[0].processor, limit[1].processor / limit[0].processor,
              ours[1].seconds / ours[0].seconds, limit[1].seconds / limit[0].seconds);
  // The engine ends after its idle time; it was adopted, so it is reaped here.
  bench::ProgramUses uses;
  bench::ReapPrograms(uses, [](const bench::ProgramUses& u) { return u.contains("webfetchwork"); },
                      std::chrono::seconds(60));
  return 0;
}
