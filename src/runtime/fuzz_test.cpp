/*
 * Checks the order, repeatability, size limit and failure report of RunFuzzTarget. The fixture
 * writes a small corpus to a temporary folder, and most tests record what a target receives,
 * corpus files first and generated inputs after them. The last test uses throwing targets instead.
 */
#include "runtime/testing/fuzz.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "runtime/com_error.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace runtime::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// A corpus folder with three files, written out of name order.
class FuzzDriver : public ::testing::Test {
protected:
  void SetUp() override {
    corpus_ = prefix_.Path() / "corpus";
    std::filesystem::create_directories(corpus_);
    Write("b", "<B>second</B>");
    Write("a", "<A>first</A>");
    // The length is given because the text starts with a zero byte and would otherwise end up
    // empty.
    Write("c", std::string("\0\xff", 2));
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(corpus_ / name, std::ios::binary) << bytes;
  }

  // Every input the driver hands to a target.
  std::vector<Bytes> Inputs(FuzzOptions options) {
    std::vector<Bytes> inputs;
    auto failure = RunFuzzTarget(
        [&](const uint8_t* data, size_t size) {
          inputs.emplace_back(data, data + size);
          return 0;
        },
        options);
    // A reported failure would mean the run stopped early and the recorded inputs are incomplete.
    EXPECT_FALSE(failure);
    return inputs;
  }

  static Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

  TempPrefix prefix_;
  std::filesystem::path corpus_;
};

TEST_F(FuzzDriver, RunsTheCorpusInNameOrderThenTheGeneratedInputs) {
  // The options are the folder, the number of generated inputs and the seed: 3 files and 500
  // generated make 503.
  std::vector<Bytes> inputs = Inputs({corpus_, 500, 7});
  ASSERT_EQ(inputs.size(), 503u);
  EXPECT_EQ(inputs[0], B("<A>first</A>"));
  EXPECT_EQ(inputs[1], B("<B>second</B>"));
  EXPECT_EQ(inputs[2], B(std::string_view("\0\xff", 2)));

  // Generated inputs mostly come from the corpus, some from nothing.
  size_t fromCorpus = 0;
  size_t empty = 0;
  for (size_t i = 3; i < inputs.size(); ++i) {
    std::string text(inputs[i].begin(), inputs[i].end());
    if (text.find("first") != std::string::npos || text.find("second") != std::string::npos) ++fromCorpus;
    if (text.empty()) ++empty;
  }
  EXPECT_GT(fromCorpus, 100u);
  EXPECT_LT(fromCorpus, 500u);
  EXPECT_GT(empty, 0u);
}

TEST_F(FuzzDriver, TheSameSeedGivesTheSameInputs) {
  EXPECT_EQ(Inputs({corpus_, 300, 1}), Inputs({corpus_, 300, 1}));
  // The three corpus inputs are equal in both runs, so the difference must come from the generated
  // ones.
  EXPECT_NE(Inputs({corpus_, 300, 1}), Inputs({corpus_, 300, 2}));
}

TEST_F(FuzzDriver, GeneratedInputsStayWithinTheSizeLimit) {
  FuzzOptions options{corpus_, 2000, 3};
  options.maxSize = 100;
  size_t longest = 0;
  for (const Bytes& input : Inputs(options)) longest = std::max(longest, input.size());
  // Equality shows that the limit is reached as well as kept; the corpus files are all far
  // shorter.
  EXPECT_EQ(longest, 100u);
}

TEST_F(FuzzDriver, WithoutCorpusOnlyGeneratedInputsRun) {
  EXPECT_EQ(Inputs({prefix_.Path() / "missing", 40, 5}).size(), 40u);
}

TEST_F(FuzzDriver, AnExceptionStopsTheRunAndReportsItsInput) {
  int calls = 0;
  auto failure = RunFuzzTarget(
      [&](const uint8_t* data, size_t size) {
        ++calls;
        // The size test guards data[1]. Of the corpus only "b" matches, the second input, hence
        // two calls and run 1, counted from zero.
        if (size > 1 && data[1] == 'B') throw ComError(5, "Target.Load", "bad B");
        return 0;
      },
      {corpus_, 100, 9});
  ASSERT_TRUE(failure);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(failure->run, 1);
  EXPECT_EQ(failure->input, B("<B>second</B>"));
  EXPECT_EQ(failure->what, "error 5 from 'Target.Load': bad B");

  failure = RunFuzzTarget(
      [](const uint8_t*, size_t size) -> int {
        // No corpus file is empty, so only a generated input can throw, and its run number must be
        // above 2.
        if (size == 0) throw std::logic_error("empty");
        return 0;
      },
      {corpus_, 2000, 9});
  ASSERT_TRUE(failure);
  EXPECT_GT(failure->run, 2);
  EXPECT_TRUE(failure->input.empty());
  EXPECT_EQ(failure->what, "empty");
}

}  // namespace
}  // namespace runtime::testing
