// Fuzz targets that run in two ways. In a `*_fuzz.cpp` file:
//
//   NERIMO_FUZZ_TARGET(xml_load)(const uint8_t* data, size_t size) {
//     ...          // must not crash, leak or let an exception out
//     return 0;
//   }
//
// In the component's test executable the target becomes the test case
// Fuzz.xml_load: it runs over every file of the corpus folder
// <component>/fuzz_corpus/xml_load/ (name order), then over NERIMO_FUZZ_RUNS
// (default 2000) inputs made from a fixed seed: mutations of corpus entries
// and random bytes; any exception the target lets out fails the test and
// leaves the input in fuzz_failures/ under the test's working folder.
// A target whose every input runs a whole pipeline (files, workbooks) names
// its own default instead, NERIMO_FUZZ_TARGET_RUNS(name, runs); a set
// NERIMO_FUZZ_RUNS still decides.
//
// Built with NERIMO_LIBFUZZER (the `fuzz` preset) the file alone is a
// libFuzzer program, <component>_<file> (runtime_xml_fuzz), and the macro
// names LLVMFuzzerTestOneInput. libFuzzer adds what it finds to the first
// folder it is given, so hand it a scratch copy of the corpus:
//   cp -r src/runtime/fuzz_corpus/xml_load /tmp/xml && build/fuzz/src/runtime/runtime_xml_fuzz /tmp/xml
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(NERIMO_LIBFUZZER)

#define NERIMO_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput
#define NERIMO_FUZZ_TARGET_RUNS(name, runs) extern "C" int LLVMFuzzerTestOneInput

#else

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace runtime::testing {

using FuzzTarget = std::function<int(const uint8_t* data, size_t size)>;

inline constexpr int64_t kDefaultFuzzRuns = 2000;

struct FuzzOptions {
  std::filesystem::path corpus;     // a missing folder is an empty corpus
  int64_t runs = kDefaultFuzzRuns;  // generated inputs after the corpus
  uint64_t seed = 0;
  size_t maxSize = 64 * 1024;  // generated inputs never grow beyond this
};

struct FuzzFailure {
  int64_t run;  // 0-based over corpus files, then generated inputs
  std::vector<uint8_t> input;
  std::string what;
};

// Feeds the target every corpus file, then `runs` generated inputs, each in a
// heap buffer of exactly its size; stops at the first exception the target
// lets out and reports it.
std::optional<FuzzFailure> RunFuzzTarget(const FuzzTarget& target, const FuzzOptions& options);

// Registers the test case Fuzz.<name>; called by NERIMO_FUZZ_TARGET.
bool RegisterFuzzTarget(const char* name, const char* corpus, int (*target)(const uint8_t*, size_t),
                        int64_t defaultRuns = kDefaultFuzzRuns);

}  // namespace runtime::testing

#ifndef NERIMO_FUZZ_CORPUS_DIR
#define NERIMO_FUZZ_CORPUS_DIR "fuzz_corpus"
#endif

#define NERIMO_FUZZ_TARGET(name) NERIMO_FUZZ_TARGET_RUNS(name, ::runtime::testing::kDefaultFuzzRuns)

#define NERIMO_FUZZ_TARGET_RUNS(name, runs)                                           \
  static int NerimoFuzzTarget_##name(const uint8_t*, size_t);                       \
  [[maybe_unused]] static const bool nerimoFuzzRegistered_##name =                  \
      ::runtime::testing::RegisterFuzzTarget(#name, NERIMO_FUZZ_CORPUS_DIR "/" #name, \
                                             &NerimoFuzzTarget_##name, (runs));      \
  static int NerimoFuzzTarget_##name

#endif
