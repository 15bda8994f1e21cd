// The output file name row, the weight factor rows from the stand-in, the
// too-big answer and keeping a too-big report as text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dataserver/test_support.hpp"
#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/scoped_env.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "webfetchwork/output_settings.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

namespace fs = std::filesystem;
using runtime::testing::ReadFile;
using runtime::testing::WriteFile;

// The same text as kMarker in output_settings.cpp, which is out of reach in its unnamed namespace;
// a change there has to be made here too.
const std::string M = "_PACE_CONTROL_INFORMATION_";

// A report text with its block between two markers.
std::string Report(const std::string& rows) { return "data\r\n" + M + "\r\n" + rows + M; }

// Report puts the rows between two markers; the case built by hand has just one and must come back
// unchanged, as must a type without a file name row. Row names and report types match in any
// letter case, and the spelling of the row name in the text is kept.
TEST(FixExcelFilename, RewritesTheNameRowOnly) {
  const struct {
    std::string text;
    const char* type;
    bool result;
    std::string after;
  } cases[] = {
      {Report("x\t1\r\nfilename\t  Cells.xls \r\n"), "TRAFFIC", true, Report("x\t1\r\nfilename\t=\"Cells.xls\"\r\n")},
      {Report("FileName\tCells.xls\r\n"), "traffic", true, Report("FileName\t=\"Cells.xls\"\r\n")},
      {Report("sfilename\tu.xls\r\n"), "UDR", true, Report("sfilename\t=\"u.xls\"\r\n")},
      {Report("filename\tCells.xls\r\n"), "PCMD COUNT", false, Report("filename\tCells.xls\r\n")},
      {Report("other\tCells.xls\r\n"), "TRAFFIC", false, Report("other\tCells.xls\r\n")},
      {"data\r\n" + M + "\r\nfilename\tx\r\n", "TRAFFIC", false, "data\r\n" + M + "\r\nfilename\tx\r\n"},
      {"no marker", "TRAFFIC", false, "no marker"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(FixExcelFilename(text, c.type), c.result) << c.text;
    EXPECT_EQ(text, c.after) << c.text;
  }
  // A second call wraps the wrapped value again, as the row is rewritten without a look at its
  // form. GetBlockValue drops each = and double quote, so the name still reads back as Cells.xls.
  std::string twice = Report("filename\tCells.xls\r\n");
  ASSERT_TRUE(FixExcelFilename(twice, "TRAFFIC"));
  ASSERT_TRUE(FixExcelFilename(twice, "TRAFFIC"));
  EXPECT_EQ(twice, Report("filename\t=\"=\"Cells.xls\"\"\r\n"));
  EXPECT_EQ(GetBlockValue(twice, "filename"), "Cells.xls");
}

TEST(GetBlockValue, MatchesARowNameAtALineStart) {
  // The first row holds "filename" from its second character on, so the search must pass over that
  // hit and go on to the FILENAME row.
  const std::string block = "xfilename\tno\r\nfile\tnot this\r\nFILENAME\t=\"Cells.xls\"\r\nlast\tno cr";
  EXPECT_EQ(GetBlockValue(block, "filename"), "Cells.xls") << "not inside a longer name";
  EXPECT_EQ(GetBlockValue(block, "file"), "not this");
  EXPECT_EQ(GetBlockValue(block, "xfilename"), "no") << "at the window's start";
  EXPECT_EQ(GetBlockValue(block, "last"), std::nullopt) << "no CR";
  EXPECT_EQ(GetBlockValue(block, "missing"), std::nullopt);
  EXPECT_EQ(GetBlockValue("a\tthe filename\tx\r\n", "filename"), std::nullopt) << "not inside a value";
  EXPECT_EQ(AggregatorName("S"), "Sum");
  EXPECT_EQ(AggregatorName("d"), "Stdev");
  EXPECT_EQ(AggregatorName("a"), "TAverage");
  EXPECT_EQ(AggregatorName("D"), "");
  EXPECT_EQ(AggregatorName(""), "");
}

class OutputSettings : public ::testing::Test {
protected:
  OutputSettings() : server_(testing::TaskServerOptions()) {}
  // Declared before the server, so the prefix is set up first and taken down last.
  runtime::testing::TempPrefix prefix_;
  dataserver::testing::TestServer server_;
};

TEST_F(OutputSettings, WeightFactorRowsAndTheTooBigAnswer) {
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    const auto connection = testing::TestConnection("127.0.0.1", server_.Port(), "demo", "demo");
    // AddWgtFactorInfo takes no connection, so one has to be set before it is called.
    ASSERT_TRUE(SetConnection(connection));
    std::string text = Report("x\t1\r\n");
    // Task 101 has three template fields with weight flags 1, 0, 1. The third has an aggregator
    // code without a name, which leaves an empty cell, and the flags stand twice to cover the
    // three added Weight Factors columns.
    ASSERT_TRUE(AddWgtFactorInfo(text, "101"));
    EXPECT_EQ(text, Report("x\t1\r\n"
                           "AggregationTypes\tNA\tSum\tStdev\t\r\n"
                           "WeightFactors\t0\t1\t0\t1\t1\t0\t1\r\n"
                           "GenericHeading1\tEntity\tA\tB\tC\tWeight\tWeight\tWeight\r\n"
                           "GenericHeading2\tor Time\ta\tb\tc\tFactors\tFactors\tFactors\r\n"
                           "NumWgtFactors\t3\r\n"));
    // One copy is used for the three refused calls, so the comparison after them shows that none
    // changed the text, not even the one that failed while reading rows.
    const std::string before = Report("x\t1\r\n");
    std::string unchanged = before;
    EXPECT_FALSE(AddWgtFactorInfo(unchanged, "201")) << "no template rows";
    EXPECT_FALSE(AddWgtFactorInfo(unchanged, "102")) << "a NULL header";
    EXPECT_FALSE(AddWgtFactorInfo(unchanged, "101' OR '1'='1"));
    EXPECT_EQ(unchanged, before);
    // Task 201 just has no rows and reports nothing; the NULL header and the id that is no whole
    // number report one event each.
    EXPECT_EQ(events.size(), 2u);

    events.clear();
    EXPECT_TRUE(TaskTooBigForXL("102", connection));
    EXPECT_FALSE(TaskTooBigForXL("101", connection));
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(TaskTooBigForXL("999", connection)) << "no row: reported, counts as fitting";
    EXPECT_EQ(events.size(), 1u);
  });
}

// Gives each test two existing folders under a prefix of its own: D:\out, which the blocks name,
// and C:\dest, where the spool files lie and which serves as the connection's destination.
class KeepAsText : public ::testing::Test {
protected:
  KeepAsText() {
    fs::create_directories(Local("D:\\out"));
    fs::create_directories(Local("C:\\dest"));
  }
  static fs::path Local(std::string_view path) { return runtime::LocalPath(path); }
  // A traffic spool file C:\dest\<name> with the given output rows.
  std::string Spool(const std::string& name, const std::string& rows) {
    // The EntityListEnd line makes ReadOutputSettings look for the filename and directory rows;
    // without it the rows would be sought as sFileName and sDirName.
    WriteFile(Local("C:\\dest\\" + name), Report("EntityListEnd\t\r\n" + rows) + "\r\n");
    return "C:\\dest\\" + name;
  }
  runtime::testing::TempPrefix prefix_;
};

TEST_F(KeepAsText, MovesToAFreeTextNameAndShowsWhenAsked) {
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    std::vector<std::string> shown;
    g_Downloader()->OnDisplayFile([&](const std::string& file) { shown.push_back(file); });
    // No server runs in this fixture; the connection is there for its destination folder.
    const auto connection = testing::TestConnection("127.0.0.1", 1, "demo", "demo", "C:\\dest");
    const std::string rows =
        "filename\t=\"Cells.xls\"\r\ndirectory\tD:\\out\r\ntofile\t1\r\ntodisplay\t0\r\ntoprinter\t1\r\n";

    const std::string first = Spool("Rep_1.tmp", rows);
    const auto location = GetOutputLocation("1", connection, first);
    ASSERT_TRUE(location.has_value());
    EXPECT_EQ(location->Text(), "D:\\out,Cells.xls,1,0,1");
    PersistTempFile(first, location);
    EXPECT_TRUE(fs::is_regular_file(Local("D:\\out\\Cells.txt")));
    EXPECT_FALSE(fs::exists(Local(first)));
    ASSERT_EQ(shown.size(), 1u) << "asked for the printer";
    EXPECT_EQ(shown[0], Local("D:\\out\\Cells.txt").string());

    // The same rows again: Cells.txt is taken by now, so the name gets -1.
    const std::string second = Spool("Rep_2.tmp", rows);
    PersistTempFile(second, GetOutputLocation("1", connection, second));
    EXPECT_TRUE(fs::is_regular_file(Local("D:\\out\\Cells-1.txt")));

    // No file name: the spool name; nothing to show.
    const std::string third = Spool("Rep_1.tmp", "directory\tD:\\out\r\ntodisplay\t0\r\ntoprinter\t0\r\n");
    PersistTempFile(third, GetOutputLocation("1", connection, third));
    EXPECT_TRUE(fs::is_regular_file(Local("D:\\out\\Rep_1.txt")));
    // The first two files asked for the printer and were shown; this one sets both flags to 0, so
    // the count stays at two.
    EXPECT_EQ(shown.size(), 2u);

    // Four characters keep their dot; a comma in a name shifts nothing.
    const std::string fourth = Spool("Rep_4.tmp", "filename\ta.xl\r\ndirectory\tD:\\out\r\ntodisplay\t1\r\n");
    PersistTempFile(fourth, GetOutputLocation("1", connection, fourth));
    EXPECT_TRUE(fs::is_regular_file(Local("D:\\out\\a.xl.txt")));
    fs::create_directories(Local("D:\\a,b"));
    const std::string fifth = Spool("Rep_5.tmp", "filename\tx,y.xls\r\ndirectory\tD:\\a,b\r\n");
    const auto commas = GetOutputLocation("1", connection, fifth);
    ASSERT_TRUE(commas.has_value());
    EXPECT_EQ(commas->Folder, "D:\\a,b");
    EXPECT_EQ(commas->ToFile, "0") << "a missing flag row";
    PersistTempFile(fifth, commas);
    EXPECT_TRUE(fs::is_regular_file(Local("D:\\a,b\\x,y.txt")));
    EXPECT_TRUE(events.empty());
  });
}

TEST_F(KeepAsText, TheBlocksFileNameStaysOneNameInItsFolderAndReplacesNothing) {
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    const auto connection = testing::TestConnection("127.0.0.1", 1, "demo", "demo", "C:\\dest");
    fs::create_directories(Local("D:\\out\\a\\b"));
    // The first folder exists and is used. The second is no folder on a drive, counts as missing
    // and gives way to the connection's destination.
    for (const char* folder : {"D:\\out\\a\\b", "/tmp/nerimo-escape-folder"}) {
      const std::string rows = "filename\t..\\..\\..\\escaped\r\ndirectory\t" + std::string(folder) + "\r\n";
      const std::string spool = Spool("E.tmp", rows);
      const auto location = GetOutputLocation("1", connection, spool);
      ASSERT_TRUE(location.has_value());
      EXPECT_TRUE(PersistTempFile(spool, location)) << folder;
    }
    // The backslashes turn into underscores, so "..\..\..\escaped" is one plain name and no longer
    // leads up out of the folder.
    EXPECT_TRUE(fs::is_regular_file(Local("D:\\out\\a\\b\\.._.._.._escaped.txt")));
    EXPECT_TRUE(fs::is_regular_file(Local("C:\\dest\\.._.._.._escaped.txt"))) << "a missing folder: the destination";
    EXPECT_FALSE(fs::exists(Local("D:\\escaped.txt")));
    EXPECT_FALSE(fs::exists(prefix_.Path() / "escaped.txt"));

    // A taken name, a folder or a link there, is never replaced.
    runtime::testing::WriteFile(Local("D:\\out\\secret"), "keep");
    // r.txt is a link to a file and r-1.txt is a folder, so the first free name is r-2.txt. The
    // linked file must keep its content, which shows that the move did not write through the link.
    fs::create_symlink(Local("D:\\out\\secret"), Local("D:\\out\\r.txt"));
    fs::create_directories(Local("D:\\out\\r-1.txt"));
    const std::string spool = Spool("F.tmp", "filename\tr.xls\r\ndirectory\tD:\\out\r\n");
    EXPECT_TRUE(PersistTempFile(spool, GetOutputLocation("1", connection, spool)));
    EXPECT_TRUE(fs::is_regular_file(Local("D:\\out\\r-2.txt")));
    EXPECT_EQ(runtime::testing::ReadFile(Local("D:\\out\\secret")), "keep");
    EXPECT_TRUE(events.empty());
  });
}

TEST_F(KeepAsText, FolderFallbacksAndFailures) {
  testing::WithEngineThread([&](std::vector<std::string>&) {
    std::vector<std::string> shown;
    g_Downloader()->OnDisplayFile([&](const std::string& file) { shown.push_back(file); });
    const std::string spool = Spool("R.tmp", "directory\tD:\\missing\r\nfilename\tf.xls\r\ntodisplay\t1\r\n");
    const auto dest = testing::TestConnection("127.0.0.1", 1, "demo", "demo", "C:\\dest");
    EXPECT_EQ(GetOutputLocation("1", dest, spool)->Folder, "C:\\dest");
    const auto nowhere = testing::TestConnection("127.0.0.1", 1, "demo", "demo", "C:\\nowhere");
    // Builds the expected name the way the fallback does: TMPDIR, or /tmp when it is unset or
    // empty, then nerimo- and the user's number.
    const char* tmp = std::getenv("TMPDIR");
    const std::string privateTemp =
        std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/nerimo-" + std::to_string(::getuid());
    EXPECT_EQ(GetOutputLocation("1", nowhere, spool)->Folder, privateTemp);
    struct stat info {};
    ASSERT_EQ(::stat(privateTemp.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "reports in the temporary folder stay private";
    const std::string leaving = Spool("L.tmp", "directory\tD:\\..\\..\\etc\r\n");
    EXPECT_EQ(GetOutputLocation("1", dest, leaving)->Folder, "C:\\dest") << "a folder leaving its drive is missing";
    // The server names folders on the drives only: a local one, even one
    // that exists, is refused as the mapper refuses it, and the text is kept
    // in the connection's folder.
    const fs::path elsewhere = prefix_.Path() / "elsewhere";
    fs::create_directories(elsewhere);
    // D:\out exists, yet its local path is refused just like the other one, since a block's folder
    // goes through ServerPath. Both texts end up in C:\dest, the first as s.txt and the second as
    // s-1.txt.
    for (const fs::path& local : {elsewhere, Local("D:\\out")}) {
      SCOPED_TRACE(local);
      const std::string block = Spool("S.tmp", "directory\t" + local.string() + "\r\nfilename\ts.xls\r\n");
      const auto location = GetOutputLocation("1", dest, block);
      ASSERT_TRUE(location.has_value());
      EXPECT_EQ(location->Folder, "C:\\dest");
      EXPECT_TRUE(PersistTempFile(block, location));
    }
    EXPECT_TRUE(fs::is_regular_file(Local("C:\\dest\\s-1.txt")));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(fs::is_empty(Local("D:\\out")));

    // No settings: error 9, the file stays.
    EXPECT_EQ(GetOutputLocation("1", dest, "C:\\dest\\none.tmp"), std::nullopt);
    try {
      PersistTempFile(spool, std::nullopt);
      ADD_FAILURE() << "no error";
    } catch (const runtime::ComError& error) {
      EXPECT_EQ(error.Number(), 9);
    }
    // A failed move names the spool file, which stayed.
    OutputLocation bad{"Q:\\nowhere", "f.xls", "1", "1", "0"};
    EXPECT_FALSE(PersistTempFile(spool, bad));
    EXPECT_TRUE(fs::exists(Local(spool)));
    // ToDisplay is "1" in this location, so the failed move still shows a file, and that is the
    // spool file. The blocks in the loop above had no flags, so this is the first entry in shown.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], Local(spool).string());
  });
}

// Without a folder of its own there is nowhere to keep the report: it must
// not end up in the drive's root. The fixed name in the shared temporary
// folder can be taken first by anyone: then a fresh folder beside it keeps
// the report. One of the user's own that others can read is closed to them.
TEST_F(KeepAsText, TheTemporaryFolderIsTheUsersOwnOrAFreshOne) {
  const fs::path tmp = prefix_.Path() / "tmp";
  const std::string own = "nerimo-" + std::to_string(::getuid());
  fs::create_directories(tmp / "file");
  WriteFile(tmp / "file" / own, "");
  fs::create_directories(tmp / "link");
  fs::create_directories(tmp / "elsewhere");
  fs::create_directory_symlink(tmp / "elsewhere", tmp / "link" / own);
  fs::create_directories(tmp / "shared" / own);
  fs::permissions(tmp / "shared" / own, fs::perms::all);
  fs::create_directories(tmp / "open" / own);
  // Other users may read this one but not write in it, so it is not among the taken cases: it is
  // to be used after its rights are cut down.
  fs::permissions(tmp / "open" / own, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  struct Taken {
    const char* where;
    const char* reason;
  };
  // Each entry names a subfolder of tmp to serve as TMPDIR, and the reason the log is to give for
  // not using the fixed name there.
  std::vector<Taken> taken = {
      {"file", "it is not a directory"},
      {"link", "it is a symbolic link"},
      {"shared", "others may write in it"},
  };
  // Only the superuser can give a folder to another user.
  if (::geteuid() == 0) {
    fs::create_directories(tmp / "other" / own);
    ASSERT_EQ(::chown((tmp / "other" / own).c_str(), 65534, 65534), 0);
    taken.push_back({"other", "it belongs to user 65534"});
  }
  testing::WithEngineThread([&](std::vector<std::string>&) {
    const auto nowhere = testing::TestConnection("127.0.0.1", 1, "demo", "demo", "C:\\nowhere");
    for (const auto& c : taken) {
      SCOPED_TRACE(c.where);
      const runtime::testing::ScopedEnv env("TMPDIR", (tmp / c.where).string());
      const std::string spool = Spool("R.tmp", "directory\tD:\\missing\r\n");
      const auto location = GetOutputLocation("1", nowhere, spool);
      ASSERT_TRUE(location.has_value());
      const fs::path folder = location->Folder;
      // The fresh folder lies beside the fixed name: its name starts with that name and a hyphen,
      // it is a real directory and not a link, and only its owner has rights.
      EXPECT_EQ(folder.parent_path(), tmp / c.where);
      EXPECT_TRUE(folder.filename().string().starts_with(own + "-")) << folder;
      EXPECT_EQ(fs::symlink_status(folder).type(), fs::file_type::directory);
      EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
      EXPECT_TRUE(PersistTempFile(spool, location));
      EXPECT_TRUE(fs::is_regular_file(folder / "R.txt"));
    }
    // What was found under the fixed names is left alone: the link's target and the shared folder
    // stay empty, and the plain file is still a file.
    EXPECT_TRUE(fs::is_empty(tmp / "elsewhere"));
    EXPECT_TRUE(fs::is_regular_file(tmp / "file" / own));
    EXPECT_TRUE(fs::is_empty(tmp / "shared" / own));

    // TMPDIR names a folder that does not exist. It must not be made on the way, and the error has
    // to name the private folder that could not be created.
    const runtime::testing::ScopedEnv absent("TMPDIR", (tmp / "absent").string());
    const std::string spool = Spool("R.tmp", "directory\tD:\\missing\r\n");
    const runtime::ComError error = runtime::testing::ErrorRaisedBy([&] { GetOutputLocation("1", nowhere, spool); });
    EXPECT_EQ(error.Number(), 75);
    EXPECT_NE(error.Description().find((tmp / "absent" / own).string() + ": it cannot be created"), std::string::npos)
        << error.Description();
    EXPECT_FALSE(fs::exists(tmp / "absent"));

    const runtime::testing::ScopedEnv open("TMPDIR", (tmp / "open").string());
    std::optional<OutputLocation> location;
    EXPECT_NO_THROW(location = GetOutputLocation("1", nowhere, spool));
    ASSERT_TRUE(location);
    // The user's own folder is kept under its fixed name and loses the rights of others, so no
    // fresh one is needed.
    EXPECT_EQ(location->Folder, (tmp / "open" / own).string());
    EXPECT_EQ(fs::status(tmp / "open" / own).permissions(), fs::perms::owner_all);
  });
  for (const auto& c : taken) {
    SCOPED_TRACE(c.where);
    // One entry for each spoilt folder: it gives the fixed path with its reason, and then the path
    // used instead, which starts with the fixed one and a hyphen.
    const auto logged =
        testing::EntriesWith((tmp / c.where / own).string() + " cannot be this user's private folder (" + c.reason);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("): using " + (tmp / c.where / own).string() + "-"), std::string::npos) << logged[0];
  }
}

}  // namespace
}  // namespace webfetchwork
