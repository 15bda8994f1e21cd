// Helpers of the regional services' tests: a private prefix (the regional
// settings live in its registry), settings with "," as decimal symbol and "."
// as date and time separator, and a fresh thread with a scripted presenter for
// tests that see message boxes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/date.hpp"
#include "runtime/regional.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/dates.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/ui.hpp"
#include "toolbase/mutility_identity.hpp"

namespace toolbase::testing {

using Presenter = runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter>;

using runtime::testing::At;
using runtime::testing::Continental;

// The product name, which titles the regional services' message boxes.
inline const std::string kTitle = "Odivuro";

class LocaleTest : public ::testing::Test {
protected:
  // Runs `body` on a new thread (the message handler, the presenter and the
  // product identity belong to it) with a scripted presenter installed and
  // the product named kTitle.
  static void WithPresenter(const std::function<void(Presenter&)>& body) {
    runtime::testing::InFreshThread([&] {
      Presenter presenter;
      MUtility::ProductName(kTitle);
      body(presenter);
    });
  }

  runtime::testing::TempPrefix prefix_;
};

}  // namespace toolbase::testing
