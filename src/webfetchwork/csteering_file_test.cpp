// The steering record: its fields by name and by property, and the reading of
// a steering file's text into one record, as tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "reportmacros/macro_folder.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "webfetchwork/cconfig.hpp"
#include "webfetchwork/csteering_file.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

using TextField = CSteeringFile::TextField;

class SteeringFile : public ::testing::Test {
protected:
  runtime::testing::TempPrefix prefix_;
};

TEST_F(SteeringFile, ANewRecordIsEmpty) {
  CSteeringFile steering;
  // Count is the end of the range and no field, so the loop stops before it.
  for (size_t field = 0; field < static_cast<size_t>(TextField::Count); ++field) {
    EXPECT_EQ(steering.Text(static_cast<TextField>(field)), "") << field;
  }
  EXPECT_EQ(steering.InstanceID(), 0);
  EXPECT_EQ(steering.RunMacro(), 0);
  EXPECT_EQ(steering.NA_numfiles(), 0);
  EXPECT_EQ(steering.GetNVP("NA_numfiles"), "0");
}

TEST_F(SteeringFile, EveryWorkbookArgumentIsAFieldByName) {
  // The cells the configuration workbook is filled with are the by-names.
  CSteeringFile steering;
  // Each name gets a value of its own, "v" plus the name. Reading back starts after the last one
  // is set, so two names that shared a field would show up as a wrong value.
  for (const std::string_view name : reportmacros::ArgumentNames()) {
    if (name == "NA_numfiles") continue;
    steering.NVP(name, runtime::Variant("v" + std::string(name)));
  }
  for (const std::string_view name : reportmacros::ArgumentNames()) {
    if (name == "NA_numfiles") continue;
    EXPECT_EQ(steering.GetNVP(name), "v" + std::string(name));
  }
  // The by-name spelling differs from the property here: "PFDataFileName" fills PFDataFilename.
  EXPECT_EQ(steering.PFDataFilename(), "vPFDataFileName");
  EXPECT_EQ(steering.NA_lab10(), "vNA_lab10");
  // These two have no name, so the loop above cannot have reached them.
  EXPECT_EQ(steering.SteeringFile(), "");
  EXPECT_EQ(steering.TaskId(), "");
}

TEST_F(SteeringFile, SettingByName) {
  struct Case {
    const char* name;
    runtime::Variant value;
    std::string field;  // read back with GetNVP, or "RunMacro"
    std::string expected;
    bool reported;
  };
  // NVP puts "0" before a number's text: "" becomes "0" and gives 0, "2.5" becomes "02.5" and
  // gives 2, "-1" becomes "0-1" and is refused. 99999999999 does not fit 32 bits. A refused value
  // leaves the starting 7 or 5, while an unknown name is passed over without a report.
  const std::vector<Case> cases = {
      {"NA_numfiles", runtime::Variant(""), "NA_numfiles", "0", false},
      {"NA_numfiles", runtime::Variant("12"), "NA_numfiles", "12", false},
      {"NA_numfiles", runtime::Variant("2.5"), "NA_numfiles", "2", false},
      {"NA_numfiles", runtime::Variant("x"), "NA_numfiles", "7", true},
      {"NA_numfiles", runtime::Variant("-1"), "NA_numfiles", "7", true},
      {"NA_numfiles", runtime::Variant(), "NA_numfiles", "0", false},
      {"RunMacro", runtime::Variant("4"), "RunMacro", "4", false},
      {"RunMacro", runtime::Variant("four"), "RunMacro", "5", true},
      {"RunMacro", runtime::Variant("99999999999"), "RunMacro", "5", true},
      {"PFDataFilename", runtime::Variant("a.dat"), "PFDataFileName", "", false},
      {"PFDataFileName", runtime::Variant("a.dat"), "PFDataFileName", "a.dat", false},
      {"crprint", runtime::Variant("Y"), "CRPrint", "", false},
      {"CRPrint", runtime::Variant("Y"), "CRPrint", "Y", false},
      {"CRPrint", runtime::Variant::Null(), "CRPrint", "", true},
      {"TaskId", runtime::Variant("9"), "TaskId", "", false},
      {"CRSaveSheetFile", runtime::Variant(" a/b:c.d* "), "CRSaveSheetFile", "a_b_c_d_", false},
      {"NA_lab7", runtime::Variant(3), "NA_lab7", "3", false},
  };
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    for (const Case& c : cases) {
      CSteeringFile steering;
      // Starting values other than 0, so that a field left alone can be told from one set to 0.
      steering.NA_numfiles(7);
      steering.RunMacro(5);
      events.clear();
      steering.NVP(c.name, c.value);
      // RunMacro is read by its property because GetNVP gives "" for it.
      const std::string got = c.field == "RunMacro" ? std::to_string(steering.RunMacro()) : steering.GetNVP(c.field);
      EXPECT_EQ(got, c.expected) << c.name;
      EXPECT_EQ(events.size(), c.reported ? 1u : 0u) << c.name;
      if (c.reported && !events.empty()) {
        EXPECT_TRUE(events[0].ends_with("Module: CSteeringFile\r\nRoutine: NVP")) << events[0];
      }
    }
  });
}

TEST_F(SteeringFile, GetNVPGivesNothingForNumbersButTheFileCount) {
  CSteeringFile steering;
  steering.RunMacro(4);
  steering.InstanceID(3);
  steering.TaskId("4711");
  steering.SteeringFile("s");
  steering.NA_numfiles(12);
  // "PFDataFilename" is the property's spelling, not the name GetNVP knows, and so counts as
  // unknown.
  for (const char* name : {"RunMacro", "InstanceID", "TaskId", "SteeringFile", "PFDataFilename", "nobody"}) {
    EXPECT_EQ(steering.GetNVP(name), "") << name;
  }
  EXPECT_EQ(steering.GetNVP("NA_numfiles"), "12");
}

TEST_F(SteeringFile, TheSaveNameIsCleanedHoweverItIsSet) {
  CSteeringFile steering;
  steering.CRSaveSheetFile("[x]\\y?");
  EXPECT_EQ(steering.CRSaveSheetFile(), "_x__y_");
  steering.Text(TextField::CRSaveSheetFile, "a.b");
  EXPECT_EQ(steering.CRSaveSheetFile(), "a_b");
}

// A line is a name, a TAB and a value that runs to the next TAB or the line end. A line without a
// TAB, blank ones included, fails the whole file.
TEST_F(SteeringFile, ReadingASteeringFile) {
  const struct {
    const char* name;
    std::string text;
    bool read;
    std::string print;   // CRPrint afterwards
    std::string screen;  // CRScreen afterwards
  } cases[] = {
      {"LF lines", "CRPrint\tY\nCRScreen\tN\n", true, "Y", "N"},
      {"the last line without LF is read", "CRPrint\tY\nCRScreen\tN", true, "Y", "N"},
      {"CR LF lines keep no CR", "CRPrint\tY\r\nCRScreen\tN\r\n", true, "Y", "N"},
      {"a CR inside a value stays", "CRPrint\tY\rZ\n", true, "Y\rZ", ""},
      {"a second TAB ends the value", "CRPrint\tY\tignored\n", true, "Y", ""},
      {"the later line wins", "CRPrint\tA\nCRPrint\tB\n", true, "B", ""},
      {"names are exact", "crprint\tY\nCRScreen \tN\n", true, "", ""},
      {"values are not trimmed", "CRPrint\t Y \n", true, " Y ", ""},
      {"empty text", "", true, "", ""},
      {"a blank line fails", "CRPrint\tY\n\nCRScreen\tN\n", false, "", ""},
      {"a line without TAB fails", "CRPrint\tY\nCRScreen\n", false, "", ""},
      {"a last line without TAB fails", "CRPrint\tY\nCRScreen", false, "", ""},
  };
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    for (const auto& c : cases) {
      CConfig config;
      CSuperFile line;
      line.TaskId("4711");
      line.InstanceID(2);
      events.clear();
      EXPECT_EQ(config.SteeringFileToMem(line, c.text), c.read) << c.name;
      // A failed file leaves no record behind, even when lines before the bad one were good.
      ASSERT_EQ(config.SteeringFiles().size(), c.read ? 1u : 0u) << c.name;
      EXPECT_EQ(events.size(), c.read ? 0u : 1u) << c.name;
      if (!c.read) continue;
      const CSteeringFile& steering = *config.SteeringFiles()[0];
      EXPECT_EQ(steering.CRPrint(), c.print) << c.name;
      EXPECT_EQ(steering.CRScreen(), c.screen) << c.name;
      // Both come from the superfile line handed in, not from the text.
      EXPECT_EQ(steering.TaskId(), "4711");
      EXPECT_EQ(steering.InstanceID(), 2);
    }
  });
}

TEST_F(SteeringFile, ABadNumberIsReportedAndTheFileStillRead) {
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    CConfig config;
    CSuperFile line;
    // The bad RunMacro value is reported inside NVP and does not stop the reading, so NA_numfiles
    // on the next line still arrives. TaskId and InstanceID are names NVP does not know.
    ASSERT_TRUE(config.SteeringFileToMem(line, "RunMacro\tx\nNA_numfiles\t3\nTaskId\t9\nInstanceID\t8\n"));
    const CSteeringFile& steering = *config.SteeringFiles()[0];
    EXPECT_EQ(steering.RunMacro(), 0);
    EXPECT_EQ(steering.NA_numfiles(), 3);
    EXPECT_EQ(steering.TaskId(), "") << "only the superfile line sets it";
    EXPECT_EQ(steering.InstanceID(), 0);
    // The one report is for RunMacro; the two unknown names raise none.
    EXPECT_EQ(events.size(), 1u);
  });
}

}  // namespace
}  // namespace webfetchwork
