// Helpers of this library's tests (included by *_test.cpp only): the
// stand-in and logging helpers of the query library's tests, the thread's
// scripted presenter with the product name that titles the failure boxes,
// and the request text the query object sends for a SQL text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "askwire/test_support.hpp"
#include "runtime/ui.hpp"
#include "toolbase/gutility.hpp"

namespace storekit::testing {

using askwire::testing::JournalledOptions;
using askwire::testing::LoggingThread;
using askwire::testing::StandIn;

inline constexpr std::string_view kProduct = "Nerimo";

// The request of a SQL text, as CXML_Query sends it.
inline std::string SqlRequest(std::string_view sql) {
  return "<QUERY Type='DB'><SET_VALUE Name='DB.DataSeparator' Value='|'/><SQL><![CDATA[" + std::string(sql) +
         "]]></SQL></QUERY>";
}

// The SQL texts of the journal's requests, in order.
inline std::vector<std::string> SqlTexts(const std::vector<std::string>& requests) {
  std::vector<std::string> texts;
  for (const std::string& request : requests) {
    const size_t start = request.find("<![CDATA[");
    const size_t end = request.rfind("]]>");
    if (start == std::string::npos || end == std::string::npos || end < start) continue;
    texts.push_back(request.substr(start + 9, end - start - 9));
  }
  return texts;
}

// The demo stand-in's options with one more script run after the demo
// fixture (its file lives as long as this object; the server reads it at
// its start).
class FixtureScript {
public:
  explicit FixtureScript(std::string_view sql) {
    std::ofstream(file_) << sql;
  }
  dataserver::ServerOptions Options() const {
    dataserver::ServerOptions options = JournalledOptions();
    options.scripts.push_back(file_);
    return options;
  }

private:
  dataserver::testing::TempFolder folder_;
  std::filesystem::path file_ = folder_.Path() / "fixture.sql";
};

// The thread's message boxes answered by a script and recorded, titled with
// the product name, for the life of the object.
class ScriptedBoxes {
public:
  ScriptedBoxes() { toolbase::GUtility.ProductName(kProduct); }

  // The answer of the next box (else each box gets its default button).
  void Queue(int32_t answer) { presenter_->Queue(answer); }
  std::vector<runtime::ui::Dialog> Shown() const { return presenter_->Dialogs(); }
  // The texts of the boxes shown, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& dialog : presenter_->Dialogs()) texts.push_back(dialog.Text);
    return texts;
  }

private:
  runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter_;
};

}  // namespace storekit::testing
