// The generic tree container at 10,000, 100,000 and 1,000,000 nodes, the
// walks also at 10,000,000 (parents of 1,000 children each under one root):
// built with AddChild (appending, in order with ascending payloads, in order
// with random payloads), walked with CTreeNodeIter, counted, and released
// into a free list and taken back,
// every node in a CTreeNodeStore that goes away untimed;
// beside the limit, the same tree of plain heap nodes with raw pointers and no
// counts, built (appending, or in order with ascending payloads, comparing
// with the last sibling) and walked the same way, with the same prefetch
// hint a step as CTreeNode's walk. Prints both rates, their ratio (goal
// at least 0.5 for building and walking) and the cost per node by size for
// both sides, with the growth of the total cost per tenfold size (goal: within
// 1.2 times the limit's own).
//
// The in-order build with random payloads walks back from the last child
// past every larger sibling, so its cost follows the number of siblings: it
// is reported, with no goal.
//
// Each benchmark at each size runs in a child process of its own, forked
// before any tree is built (--benchmark_filter picks among them).
//
// Its figures come from the `release` preset (optimised, as shipped):
//   cmake --preset release && cmake --build --preset release -j4
//   build/release/bin/bench_tree_nodes
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "toolbase/ctree_node.hpp"

namespace {

using toolbase::CTreeNode;
using toolbase::CTreeNodeStore;
using Ptr = CTreeNode::Ptr;

constexpr int kChildren = 1000;
constexpr int64_t kSizes[] = {10000, 100000, 1000000};

class Payload : public toolbase::ITreeNodeItem {
public:
  explicit Payload(int32_t value) : value_(value) {}
  std::shared_ptr<ITreeNodeItem> Clone() override { return std::make_shared<Payload>(value_); }
  void Copy(const std::shared_ptr<ITreeNodeItem>& Item) override { value_ = static_cast<Payload&>(*Item).value_; }
  void Clear() override { value_ = 0; }
  int32_t Compare(const std::shared_ptr<ITreeNodeItem>& Item) override {
    const int32_t other = static_cast<Payload&>(*Item).value_;
    return value_ < other ? -1 : value_ > other ? 1 : 0;
  }
  std::string Key() override { return std::to_string(value_); }

private:
  int32_t value_;
};

class Generator : public toolbase::ITreeNodeItemGenerator {
public:
  std::shared_ptr<toolbase::ITreeNodeItem> GenerateItem() override { return std::make_shared<Payload>(0); }
};

enum class Order { Append, Ascending, Random };

int ParentsFor(int64_t nodes) { return static_cast<int>(nodes / kChildren); }

Ptr NewNode(CTreeNodeStore& store, int32_t value) {
  Ptr node = store.NewNode();
  node->Item(std::make_shared<Payload>(value));
  return node;
}

Ptr Build(CTreeNodeStore& store, int64_t nodes, Order order) {
  uint64_t state = 88172645463325252u;
  const auto random = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<int32_t>(state % 1000000);
  };
  Ptr root = NewNode(store, 0);
  for (int p = 0; p < ParentsFor(nodes); ++p) {
    Ptr parent = root->AddChild(NewNode(store, p));
    for (int c = 0; c < kChildren; ++c) {
      const int32_t value = order == Order::Random ? random() : c;
      parent->AddChild(NewNode(store, value), nullptr, nullptr, order != Order::Append);
    }
  }
  return root;
}

void BuildTree(benchmark::State& state, Order order) {
  const int64_t nodes = state.range(0);
  for (auto _ : state) {
    auto store = std::make_unique<CTreeNodeStore>();
    benchmark::DoNotOptimize(Build(*store, nodes, order));
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * nodes);
}

void TreeBuildAppend(benchmark::State& state) { BuildTree(state, Order::Append); }
void TreeBuildInOrderAscending(benchmark::State& state) { BuildTree(state, Order::Ascending); }
void TreeBuildInOrderRandom(benchmark::State& state) { BuildTree(state, Order::Random); }

// The walks build their tree once a child, at the first run, and keep it for
// the warm-up and every repetition: a tree of plain nodes built again from
// the nodes the last one freed lies in the order the heap hands them back
// (the last freed first, or scattered once it merges them), and its walk
// then measures that order instead of the walk. Each child runs one size.
void TreeWalk(benchmark::State& state) {
  const int64_t nodes = state.range(0);
  static CTreeNodeStore store;
  static const Ptr root = Build(store, nodes, Order::Append);
  toolbase::CTreeNodeIter iter;
  for (auto _ : state) {
    iter.Attach(root);
    int64_t seen = 0;
    while (iter.GetNode()) ++seen;
    benchmark::DoNotOptimize(seen);
  }
  state.SetItemsProcessed(state.iterations() * nodes);
}

void TreeCount(benchmark::State& state) {
  const int64_t nodes = state.range(0);
  CTreeNodeStore store;
  Ptr root = Build(store, nodes, Order::Append);
  for (auto _ : state) benchmark::DoNotOptimize(root->Count());
  state.SetItemsProcessed(state.iterations() * nodes);
}

// Released into a free list, children first, and every node taken back. A
// free list takes only its own store's nodes, so each round has its own.
void TreeFreeListRoundTrip(benchmark::State& state) {
  const int64_t nodes = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<CTreeNodeStore>();
    Ptr root = Build(*store, nodes, Order::Append);
    const int32_t count = root->Count();
    auto freeList = std::make_shared<toolbase::CTreeNodeFreeList>(*store);
    freeList->Generator(std::make_shared<Generator>());
    state.ResumeTiming();
    root->Release(freeList);
    for (int32_t i = 0; i < count; ++i) benchmark::DoNotOptimize(freeList->CreateNode());
    state.PauseTiming();
    freeList.reset();
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * nodes);
}

// The limit: raw pointers, no counts, the payload inline.
struct PlainNode {
  PlainNode* parent = nullptr;
  PlainNode* next = nullptr;
  PlainNode* prev = nullptr;
  PlainNode* first = nullptr;
  PlainNode* last = nullptr;
  int32_t value = 0;
};

PlainNode* PlainAdd(PlainNode* parent, int32_t value) {
  auto* node = new PlainNode;
  node->value = value;
  node->parent = parent;
  node->prev = parent->last;
  if (parent->last) {
    parent->last->next = node;
  } else {
    parent->first = node;
  }
  parent->last = node;
  return node;
}

// With the same prefetch hint as CTreeNode's walk step, so that the walks
// differ by the containers alone.
PlainNode* PlainNext(const PlainNode* root, const PlainNode* node) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(node) + 128 * sizeof(PlainNode)));
  if (node->first) return node->first;
  for (; node && node != root; node = node->parent) {
    if (node->next) return node->next;
  }
  return nullptr;
}

// In order: after the last sibling not greater, walking back from the last,
// as AddChild in order does.
PlainNode* PlainAddInOrder(PlainNode* parent, int32_t value) {
  PlainNode* at = parent->last;
  while (at && at->value > value) at = at->prev;
  if (at == parent->last) return PlainAdd(parent, value);
  auto* node = new PlainNode;
  node->value = value;
  node->parent = parent;
  node->prev = at;
  node->next = at ? at->next : parent->first;
  node->next->prev = node;
  if (at) {
    at->next = node;
  } else {
    parent->first = node;
  }
  return node;
}

PlainNode* PlainBuild(int64_t nodes, bool inOrder = false) {
  auto* root = new PlainNode;
  for (int p = 0; p < ParentsFor(nodes); ++p) {
    PlainNode* parent = PlainAdd(root, p);
    for (int c = 0; c < kChildren; ++c) inOrder ? PlainAddInOrder(parent, c) : PlainAdd(parent, c);
  }
  return root;
}

void PlainFree(PlainNode* root) {
  std::vector<PlainNode*> all;
  for (PlainNode* node = root; node; node = PlainNext(root, node)) all.push_back(node);
  for (PlainNode* node : all) delete node;
}

void PlainBuildTree(benchmark::State& state, bool inOrder) {
  const int64_t nodes = state.range(0);
  for (auto _ : state) {
    PlainNode* root = PlainBuild(nodes, inOrder);
    benchmark::DoNotOptimize(root);
    state.PauseTiming();
    PlainFree(root);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * nodes);
}

void PlainBuildAppend(benchmark::State& state) { PlainBuildTree(state, false); }
void PlainBuildInOrderAscending(benchmark::State& state) { PlainBuildTree(state, true); }

void PlainWalk(benchmark::State& state) {
  const int64_t nodes = state.range(0);
  static const PlainNode* const root = PlainBuild(nodes);
  for (auto _ : state) {
    int64_t seen = 0;
    for (const PlainNode* node = root; node; node = PlainNext(root, node)) ++seen;
    benchmark::DoNotOptimize(seen);
  }
  state.SetItemsProcessed(state.iterations() * nodes);
}

// Each side warmed up and timed three times, the median kept: one cold run
// of a big build against many warm runs of the limit says more about the
// memory than about the tree.
constexpr int kRepeats = 3;
const std::string kRunSuffix = "/min_warmup_time:0.500/repeats:" + std::to_string(kRepeats);

// The walks also at ten million nodes: from 100,000 to 1,000,000 the records
// leave the cache, so that growth says as much about the cache as about
// the walk; past 1,000,000 both sides read from memory.
constexpr int64_t kOutOfCache = 10000000;

struct Registered {
  const char* name;
  void (*run)(benchmark::State&);
  bool outOfCache = false;
};

// Registered and run one child at a time in this order.
const Registered kBenchmarks[] = {
    {"TreeBuildAppend", &TreeBuildAppend},
    {"TreeBuildInOrderAscending", &TreeBuildInOrderAscending},
    {"TreeBuildInOrderRandom", &TreeBuildInOrderRandom},
    {"TreeWalk", &TreeWalk, true},
    {"TreeCount", &TreeCount},
    {"TreeFreeListRoundTrip", &TreeFreeListRoundTrip},
    {"PlainBuildAppend", &PlainBuildAppend},
    {"PlainBuildInOrderAscending", &PlainBuildInOrderAscending},
    {"PlainWalk", &PlainWalk, true},
};

std::vector<int64_t> SizesOf(const Registered& r) {
  std::vector<int64_t> sizes(std::begin(kSizes), std::end(kSizes));
  if (r.outOfCache) sizes.push_back(kOutOfCache);
  return sizes;
}

// The machine's description and the table's heading once, not once a child;
// the first error of a run kept, since a run that failed has no rate.
class ChildReporter : public bench::RateReporter {
public:
  explicit ChildReporter(bool first) : first_(first) {}
  bool ReportContext(const Context& context) override { return !first_ || RateReporter::ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred && error.empty()) error = run.error_message.empty() ? "error" : run.error_message;
    }
    RateReporter::ReportRuns(runs);
  }

  std::string error;

protected:
  void PrintHeader(const Run& run) override {
    if (first_) RateReporter::PrintHeader(run);
  }

private:
  bool first_;
};

bool Selected(const std::string& runName, const std::string& filter) {
  if (filter.empty() || filter == "all") return true;
  if (filter[0] == '-') return !std::regex_search(runName, std::regex(filter.substr(1)));
  return std::regex_search(runName, std::regex(filter));
}

// Runs one benchmark at one size in a child and takes back its rates: every
// run starts from the heap the parent had before any tree was built, since
// a side that runs after another finds the allocator's bins as that side
// left them, which can double or halve the cost of a build.
void RunInChild(const std::string& runName, bool first, std::map<std::string, double>& rates) {
  int channel[2];
  if (::pipe(channel) != 0) throw std::runtime_error("pipe failed");
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(channel[0]);
    ChildReporter reporter(first);
    benchmark::RunSpecifiedBenchmarks(&reporter, "^" + runName + "$");
    std::fflush(stdout);
    if (!reporter.error.empty()) {
      std::fprintf(stderr, "%s: %s\n", runName.c_str(), reporter.error.c_str());
      ::_exit(1);
    }
    std::string out;
    for (const auto& [name, value] : reporter.rates) out += name + "\t" + std::to_string(value) + "\n";
    for (size_t at = 0; at < out.size();) {
      const ssize_t wrote = ::write(channel[1], out.data() + at, out.size() - at);
      if (wrote <= 0) ::_exit(1);
      at += static_cast<size_t>(wrote);
    }
    std::fflush(stdout);
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string in;
  char buffer[4096];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) in.append(buffer, static_cast<size_t>(got));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(runName + " failed");
  std::istringstream lines(in);
  for (std::string name, value; std::getline(lines, name, '\t') && std::getline(lines, value);) {
    rates[name] = std::stod(value);
  }
  const auto found = rates.find(runName);
  if (found == rates.end() || !(found->second > 0)) throw std::runtime_error(runName + " gave no rate");
}

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with the process for both sides: otherwise the
  // store's chunks, freed whole, go back to the system and every round pays
  // for fresh pages, while the limit's small nodes stay in the allocator's
  // bins and are reused warm.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  for (const Registered& r : kBenchmarks) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(r.name, r.run);
    for (const int64_t n : SizesOf(r)) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->Repetitions(kRepeats);
  }
  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter;
  const std::string filter = benchmark::GetBenchmarkFilter();
  bool first = true;
  try {
    for (const Registered& r : kBenchmarks) {
      for (const int64_t n : SizesOf(r)) {
        const std::string runName = std::string(r.name) + "/" + std::to_string(n) + kRunSuffix;
        if (!Selected(runName, filter)) continue;
        RunInChild(runName, first, reporter.rates);
        first = false;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_tree_nodes: %s\n", e.what());
    return 1;
  }
  benchmark::Shutdown();

  const auto rate = [&](const char* name, int64_t n) {
    return reporter.rates[std::string(name) + "/" + std::to_string(n) + kRunSuffix];
  };
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  constexpr int64_t kLargest = 1000000;
  std::printf("\nnodes per second, 1,000,000 nodes:%22s %14s  %s\n", "CTreeNode", "plain limit", "ratio (goal >= 0.5)");
  const struct {
    const char* label;
    const char* ours;
    const char* limit;
  } pairs[] = {
      {"build, appending", "TreeBuildAppend", "PlainBuildAppend"},
      {"build, in order, ascending", "TreeBuildInOrderAscending", "PlainBuildInOrderAscending"},
      {"walk with CTreeNodeIter", "TreeWalk", "PlainWalk"},
  };
  for (const auto& p : pairs) {
    const double ours = rate(p.ours, kLargest);
    const double limit = rate(p.limit, kLargest);
    std::printf("  %-48s %14.0f %14.0f  %.3f\n", p.label, ours, limit, ratio(ours, limit));
  }
  std::printf("  %-48s %14.0f   (no goal: cost follows the siblings)\n", "build, in order, random payloads",
              rate("TreeBuildInOrderRandom", kLargest));
  std::printf("  %-48s %14.0f\n", "Count", rate("TreeCount", kLargest));
  std::printf("  %-48s %14.0f\n", "release into a free list and take back", rate("TreeFreeListRoundTrip", kLargest));

  std::printf("\nnanoseconds per node:%31s %10s %10s  %s  %s\n", "10,000", "100,000", "1,000,000",
              "largest/smallest", "growth per 10x (1,000,000 / 100,000)");
  for (const char* name : {"TreeBuildAppend", "PlainBuildAppend", "TreeBuildInOrderAscending",
                           "PlainBuildInOrderAscending", "TreeWalk", "PlainWalk", "TreeCount", "TreeFreeListRoundTrip"}) {
    double cost[3];
    for (int i = 0; i < 3; ++i) {
      const double r = rate(name, kSizes[i]);
      cost[i] = r > 0 ? 1e9 / r : 0;
    }
    double lo = cost[0], hi = cost[0];
    for (const double c : cost) {
      lo = std::min(lo, c);
      hi = std::max(hi, c);
    }
    std::printf("  %-48s %10.1f %10.1f %10.1f  %16.2f  %.2f\n", name, cost[0], cost[1], cost[2], ratio(hi, lo),
                ratio(cost[2], cost[1]) * 10);
  }
  std::printf("\nwalks from memory, nanoseconds per node:%12s %10s  %s\n", "1,000,000", "10,000,000",
              "growth per 10x (goal: within 1.2x of the limit's)");
  for (const char* name : {"TreeWalk", "PlainWalk"}) {
    const double near = rate(name, kLargest);
    const double far = rate(name, kOutOfCache);
    std::printf("  %-48s %10.1f %10.1f  %.2f\n", name, near > 0 ? 1e9 / near : 0, far > 0 ? 1e9 / far : 0,
                ratio(near, far) * 10);
  }
  return 0;
}
