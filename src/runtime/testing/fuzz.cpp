/*
 * Runs a fuzz target over stored inputs and then over generated ones, and turns the first
 * exception it lets out into a test failure. RegisterFuzzTarget adds a GoogleTest case whose body
 * calls RunFuzzTarget, which replays the corpus in name order and then asks a Generator for
 * mutated or random inputs. RunOne makes each call and converts an exception into a FuzzFailure,
 * which the test body saves to disk and reports. The seed comes from the test's name, so the same
 * corpus and options give the same inputs again.
 */
#include "runtime/testing/fuzz.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>

#include "runtime/com_error.hpp"

namespace runtime::testing {

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes that steer text parsers into their interesting corners.
constexpr std::array<uint8_t, 24> kInteresting{
    0x00, 0xFF, 0x7F, 0x80, 0xC3, 0x05, '<', '>', '&', '"', '\'', '/',
    '=',  ']',  '[',  '!',  '?',  '-',  ';', '#', '|', '\r', '\n', ' ',
};

// A file that cannot be opened gives an empty input, not an error.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<Bytes> ReadCorpus(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return {};
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // directory_iterator promises no order. Run numbers and the generator's picks depend on
  // positions in the corpus, so the order has to be fixed.
  std::sort(files.begin(), files.end());
  std::vector<Bytes> corpus;
  for (const auto& file : files) corpus.push_back(ReadFile(file));
  return corpus;
}

// Makes inputs from a seed. Only the engine's raw output is used (no
// distributions), so the sequence is the same with every standard library.
class Generator {
public:
  Generator(uint64_t seed, const std::vector<Bytes>& corpus, size_t maxSize)
      : random_(seed), corpus_(corpus), maxSize_(maxSize) {}

  // About one input in eight is made from scratch, as are all of them when the corpus is empty.
  // The others are a copy of a corpus entry with one to four mutations applied in turn.
  Bytes Next() {
    if (corpus_.empty() || Below(8) == 0) return RandomBytes();
    Bytes data = corpus_[Below(corpus_.size())];
    for (size_t i = 0, count = 1 + Below(4); i < count; ++i) Mutate(data);
    // Mutations that insert may pass the limit, so the cut is made once, after the last of them.
    if (data.size() > maxSize_) data.resize(maxSize_);
    return data;
  }

private:
  // Gives a value in [0, bound). A bound of 0 gives 0 and draws nothing from the engine. Adding,
  // dropping or reordering a draw changes the inputs that follow for the same seed.
  size_t Below(size_t bound) { return bound == 0 ? 0 : static_cast<size_t>(random_() % bound); }
  uint8_t AnyByte() { return static_cast<uint8_t>(random_()); }
  uint8_t InterestingByte() { return kInteresting[Below(kInteresting.size())]; }

  Bytes RandomBytes() {
    // The + 1 lets the length reach 256 itself; a length of 0 is possible too.
    Bytes data(Below(std::min<size_t>(maxSize_, 256) + 1));
    const bool textLike = Below(2) == 0;
    for (auto& byte : data) {
      byte = textLike && Below(2) == 0 ? InterestingByte() : AnyByte();
      // Keeps text-like input in ASCII by turning high bytes into letters: 0x80 is 128, 128 % 26
      // is 24, which gives 'y'.
      if (textLike && byte >= 0x80) byte = static_cast<uint8_t>('a' + byte % 26);
    }
    return data;
  }

  // A random range [first, first + length) of `data`, non-empty unless data is.
  std::pair<size_t, size_t> Range(const Bytes& data) {
    size_t first = Below(data.size());
    // The length is at most what is left after first, so the range stays inside data: with 100
    // bytes and first at 90, it is 1 to 10. Callers pass non-empty data.
    return {first, 1 + Below(std::min<size_t>(data.size() - first, 64))};
  }

  // Applies one random edit in place. Empty data can only take the insertion, because the other
  // cases index into data or take a range of it.
  void Mutate(Bytes& data) {
    const size_t kind = data.empty() ? 3 : Below(9);
    switch (kind) {
      case 0: data[Below(data.size())] ^= static_cast<uint8_t>(1u << Below(8)); break;
      case 1: data[Below(data.size())] = AnyByte(); break;
      case 2: data[Below(data.size())] = InterestingByte(); break;
      case 3: {
        Bytes inserted(1 + Below(8));
        for (auto& byte : inserted) byte = Below(2) == 0 ? InterestingByte() : AnyByte();
        data.insert(data.begin() + static_cast<ptrdiff_t>(Below(data.size() + 1)), inserted.begin(), inserted.end());
        break;
      }
      case 4: {
        auto [first, length] = Range(data);
        data.erase(data.begin() + static_cast<ptrdiff_t>(first), data.begin() + static_cast<ptrdiff_t>(first + length));
        break;
      }
      case 5: {
        auto [first, length] = Range(data);
        // A copy is needed because a vector's insert may not take iterators into the vector
        // itself.
        Bytes chunk(data.begin() + static_cast<ptrdiff_t>(first), data.begin() + static_cast<ptrdiff_t>(first + length));
        data.insert(data.begin() + static_cast<ptrdiff_t>(Below(data.size() + 1)), chunk.begin(), chunk.end());
        break;
      }
      case 6: {
        // Next mutates only when the corpus has entries, so there is one to pick. Data is a
        // separate copy, so splicing from the entry it came from is fine.
        const Bytes& other = corpus_[Below(corpus_.size())];
        if (other.empty()) break;
        auto [first, length] = Range(other);
        data.insert(data.begin() + static_cast<ptrdiff_t>(Below(data.size() + 1)),
                    other.begin() + static_cast<ptrdiff_t>(first),
                    other.begin() + static_cast<ptrdiff_t>(first + length));
        break;
      }
      // The new size is below the old one, possibly 0, in which case a further mutation is an
      // insertion.
      case 7: data.resize(Below(data.size())); break;
      default: {
        // Repeat a chunk many times: deep nesting, long runs.
        auto [first, length] = Range(data);
        Bytes chunk(data.begin() + static_cast<ptrdiff_t>(first), data.begin() + static_cast<ptrdiff_t>(first + length));
        auto at = data.begin() + static_cast<ptrdiff_t>(first);
        // The size is checked before each insertion, so data can pass maxSize_ by up to one chunk
        // of 64 bytes until Next cuts it.
        for (size_t i = 0, times = 1 + Below(500); i < times && data.size() < maxSize_; ++i) {
          // insert may move the storage, so the position is taken afresh from its result.
          at = data.insert(at, chunk.begin(), chunk.end());
        }
        break;
      }
    }
  }

  std::mt19937_64 random_;
  // Held by reference: the corpus must outlive the generator, as the local one in RunFuzzTarget
  // does.
  const std::vector<Bytes>& corpus_;
  size_t maxSize_;
};

// Only an exception counts as a failure; the target's return value is ignored. The failure keeps
// its own copy of the input.
std::optional<FuzzFailure> RunOne(const FuzzTarget& target, const Bytes& input, int64_t run) {
  // A heap block of exactly the input's size, so the sanitizer sees any
  // read past its end.
  auto buffer = std::make_unique<uint8_t[]>(input.size());
  std::copy(input.begin(), input.end(), buffer.get());
  try {
    target(buffer.get(), input.size());
    return std::nullopt;
  } catch (const ComError& e) {
    std::ostringstream what;
    what << "error " << e.Number() << " from '" << e.Source() << "': " << e.Description();
    return FuzzFailure{run, input, what.str()};
  } catch (const std::exception& e) {
    return FuzzFailure{run, input, e.what()};
  } catch (...) {
    return FuzzFailure{run, input, "an exception that is not a std::exception"};
  }
}

// Hashes the name so that each target has a repeatable seed; std::hash promises no fixed value
// across libraries. The cast keeps the result independent of whether char is signed.
uint64_t SeedOf(std::string_view name) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return hash;
}

// An unset or empty variable gives the default, and 0 leaves only the corpus to run. Text such as
// "12x" or a negative number fails the test and gives 0, so the corpus is still replayed.
int64_t RunsFromEnvironment(int64_t defaultRuns) {
  const char* text = std::getenv("NERIMO_FUZZ_RUNS");
  if (text == nullptr || *text == '\0') return defaultRuns;
  char* end = nullptr;
  const long long runs = std::strtoll(text, &end, 10);
  if (*end != '\0' || runs < 0) {
    ADD_FAILURE() << "NERIMO_FUZZ_RUNS must be a whole number of runs, not '" << text << "'";
    return 0;
  }
  return runs;
}

// Escapes the backslash as well, so a printed \x0a can only mean the byte 0x0A. Shows at most 200
// bytes.
std::string Printable(const Bytes& input) {
  std::ostringstream out;
  const size_t shown = std::min<size_t>(input.size(), 200);
  for (size_t i = 0; i < shown; ++i) {
    const uint8_t byte = input[i];
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out << static_cast<char>(byte);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out << "\\x" << kHex[byte >> 4] << kHex[byte & 15];
    }
  }
  if (shown < input.size()) out << "... (" << input.size() << " bytes)";
  return out.str();
}

class FuzzTest : public ::testing::Test {
public:
  FuzzTest(std::string name, std::filesystem::path corpus, int (*target)(const uint8_t*, size_t), int64_t defaultRuns)
      : name_(std::move(name)), corpus_(std::move(corpus)), target_(target), defaultRuns_(defaultRuns) {}

  void TestBody() override {
    FuzzOptions options{corpus_, RunsFromEnvironment(defaultRuns_), SeedOf(name_)};
    std::optional<FuzzFailure> failure = RunFuzzTarget(target_, options);
    if (!failure) return;
    // Kept for a rerun under libFuzzer: `<program> <file>`.
    std::filesystem::path saved = std::filesystem::absolute("fuzz_failures") / (name_ + "-run" + std::to_string(failure->run));
    std::filesystem::create_directories(saved.parent_path());
    // Opening truncates, so a repeat of the same failing run replaces the file saved before.
    std::ofstream(saved, std::ios::binary)
        .write(reinterpret_cast<const char*>(failure->input.data()), static_cast<std::streamsize>(failure->input.size()));
    ADD_FAILURE() << "fuzz target " << name_ << " let out " << failure->what << "\n  run " << failure->run
                  << ", input saved as " << saved << "\n  input: " << Printable(failure->input);
  }

private:
  std::string name_;
  std::filesystem::path corpus_;
  int (*target_)(const uint8_t*, size_t);
  int64_t defaultRuns_;
};

}  // namespace

// One counter numbers both phases: with 3 corpus files, the first generated input is run 3.
std::optional<FuzzFailure> RunFuzzTarget(const FuzzTarget& target, const FuzzOptions& options) {
  const std::vector<Bytes> corpus = ReadCorpus(options.corpus);
  int64_t run = 0;
  for (const Bytes& input : corpus) {
    if (auto failure = RunOne(target, input, run++)) return failure;
  }
  // The generator draws its material from the corpus, so adding or removing a file also changes
  // the generated inputs, even with the same seed.
  Generator generator(options.seed, corpus, options.maxSize);
  for (int64_t i = 0; i < options.runs; ++i) {
    if (auto failure = RunOne(target, generator.Next(), run++)) return failure;
  }
  return std::nullopt;
}

// Must be called before RUN_ALL_TESTS, which the macro ensures by calling it from a static
// initialiser; the returned bool gives that variable its value. The factory captures the bare
// pointers, so both strings must live until the test is created, as literals do.
bool RegisterFuzzTarget(const char* name, const char* corpus, int (*target)(const uint8_t*, size_t),
                        int64_t defaultRuns) {
  ::testing::RegisterTest("Fuzz", name, nullptr, nullptr, __FILE__, __LINE__,
                          [=]() -> FuzzTest* { return new FuzzTest(name, corpus, target, defaultRuns); });
  return true;
}

}  // namespace runtime::testing
