// The front end's text forms: escaped values, event lines and the rows of
// the engine's query answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fetchwork/output.hpp"

namespace fetchwork {
namespace {

TEST(FetchworkOutput, ValuesStayOnOneLine) {
  // Some literals below are split in two, as in "\x9b" "byte", because a hex escape takes in the
  // hex digits that follow it. Joined, the b of "byte" would become part of the escape.
  const struct {
    // A std::string rather than a char pointer, because one value holds a NUL. Its explicit length
    // of 8 counts n, u, l, the NUL, d, e, l and 0x7f; without it the value would end after "nul".
    std::string value;
    std::string shown;
  } cases[] = {
      {"plain", "plain"},
      {"a\tb", "a\\tb"},
      {"line\r\nnext", "line\\r\\nnext"},
      {"C:\\path\\n", "C:\\\\path\\\\n"},
      {"\\\\\\", "\\\\\\\\\\\\"},
      {"~ ~\x7f~", "~ ~\\x7f~"},
      {"", ""},
      // What a terminal would act on: the escape sequences of a hostile name.
      {"\x1b]0;owned\x07title", "\\x1b]0;owned\\x07title"},
      {"\x1b[2J\x1b[1A", "\\x1b[2J\\x1b[1A"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
      {"csi\xc2\x9b" "31m", "csi\\u009b31m"},
      {"lone\x9b" "byte", "lone\\x9bbyte"},
      {"caf\xc3\xa9 \xe2\x82\xac \xc2\xa0", "caf\xc3\xa9 \xe2\x82\xac \xc2\xa0"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeValue(c.value), c.shown) << c.value;
}

// A run of line breaks, with the blanks around it, becomes one blank inside the text and nothing
// at either end: "three\r\n\r\n  four" gives "three four", and "\r\nDone \n" gives "Done". What is
// left is escaped as EscapeValue does it, so a tab still shows as \t.
TEST(FetchworkOutput, AListedValueReadsAsWordsOnOneLine) {
  const struct {
    std::string value;
    std::string listed;
  } cases[] = {
      {"Download failed Velquor Server Error: \r\n'Empty Spool File'",
       "Download failed Velquor Server Error: 'Empty Spool File'"},
      {"one\ntwo\rthree\r\n\r\n  four", "one two three four"},
      {"\r\nDone \n", "Done"},
      {"\n", ""},
      {"", ""},
      // Blanks without a break stay as they are.
      {"  two  blanks  ", "  two  blanks  "},
      // What keeps a row one row, and its escapes unambiguous, stays.
      {"a\tb\r\nc", "a\\tb c"},
      {"C:\\path\\n", "C:\\\\path\\\\n"},
      {"\x1b[2J\nnext\x7f", "\\x1b[2J next\\x7f"},
  };
  // The failure message prints the value escaped, since many of these values hold line breaks or
  // terminal codes.
  for (const auto& c : cases) EXPECT_EQ(ListedValue(c.value), c.listed) << EscapeValue(c.value);
}

// Without verbose an event becomes one joined line, or an empty string when there is nothing to
// tell. With verbose the event's name leads, and the message keeps its line breaks, with the
// following lines indented by two blanks. A line break at the message's end adds no line in either
// form.
TEST(FetchworkOutput, EventsReadAsPlainWordsAndShowTheirLinesWhenVerbose) {
  using nlohmann::json;
  // The error number stands both in the event's first argument and inside this text. The
  // "Routine:" line is a detail that the verbose form alone is expected to show.
  const std::string missing =
      "Error: -2147195503 - Task 101: Excel Workbook not found: C:/Macros/BrinPM.XLS.\r\nRoutine: Output";
  // This sentence replaces the engine's text in the plain form. In the verbose form it comes
  // first, and the full event follows on the next line.
  const std::string macrosMissing =
      "The report macros are missing on this machine: run 'fetchwork setup' once, then download again.";
  const struct {
    std::string event;
    // Braces make a JSON array here, even around a single string, so the arguments go by position.
    // For CriticalError they are the number, the text and the task. An empty task leaves out the
    // "(task ...)" part, and the number may also come as a string, which is then escaped like the
    // rest.
    json args;
    bool verbose;
    std::string shown;
  } cases[] = {
      {"CriticalError", json{-2147195902, "Error: 13 - Type mismatch\r\nin Run", "101"}, true,
       "CriticalError: -2147195902 (task 101): Error: 13 - Type mismatch\n  in Run"},
      {"CriticalError", json{5, "no task\n", ""}, true, "CriticalError: 5: no task"},
      {"InformationalMsg", json{"Task 203: Only tasks\rshown"}, false, "Task 203: Only tasks shown"},
      {"InformationalMsg", json{"Task 203: Only tasks\rshown"}, true,
       "InformationalMsg: Task 203: Only tasks\n  shown"},
      // The command names what it keeps of a shown file, the task lines a
      // job's end: neither is told again without --verbose.
      {"DisplayFile", json{"/tmp/job1.log"}, false, ""},
      {"DisplayFile", json{"/tmp/job1.log"}, true, "DisplayFile: /tmp/job1.log"},
      {"InformationalMsg", json{"Download Complete"}, false, ""},
      {"InformationalMsg", json{"Download Complete"}, true, "InformationalMsg: Download Complete"},
      {"InformationalMsg", json{"Download Complete, Task: 101"}, false, "Download Complete, Task: 101"},
      // Nothing a terminal would act on, in either form.
      {"InformationalMsg", json{"Report\x1b[2K\tdone\\x"}, false, "Report\\x1b[2K\\tdone\\x"},
      {"InformationalMsg", json{"Report\x1b[2K\tdone\\x"}, true, "InformationalMsg: Report\\x1b[2K\\tdone\\x"},
      {"CriticalError", json{"7\x1b[A", "bad\x07", "1\x9b"}, true, "CriticalError: 7\\x1b[A (task 1\\x9b): bad\\x07"},
      {"Odd\x1b]2;x\x07", json::array(), true, "Odd\\x1b]2;x\\x07: "},
      // What to do first; the engine's words only with --verbose.
      {"CriticalError", json{-2147195503, missing, "101"}, false, macrosMissing},
      {"CriticalError", json{-2147195503, missing, "101"}, true,
       macrosMissing + "\nCriticalError: -2147195503 (task 101): Error: -2147195503 - Task 101: Excel Workbook not "
                       "found: C:/Macros/BrinPM.XLS.\n  Routine: Output"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EventLine(c.event, c.args, c.verbose), c.shown) << c.event << " " << c.args.dump();
  }
}

// Every case has the same error number and wording, so the workbook's path alone decides. The last
// part of the path has to be a macro workbook's whole name: "BrinPM.XLS.bak" and "NotBrinPM.XLS"
// contain one but do not count. Both kinds of slash separate the parts, and a bare name without a
// directory counts too.
TEST(FetchworkOutput, OnlyAMissingMacroWorkbookIsToldAsMissingMacros) {
  using nlohmann::json;
  const std::string macrosMissing =
      "The report macros are missing on this machine: run 'fetchwork setup' once, then download again.";
  // Builds the engine's text around a path. The full stop directly after the path belongs to the
  // sentence, so it has to be told apart from the file name's own dots when the name is read out.
  const auto notFound = [](const std::string& path) {
    return "Error: -2147195503 - Task 101: Excel Workbook not found: " + path + ".\r\nRoutine: Output";
  };
  const struct {
    std::string path;
    bool macro;
  } cases[] = {
      {"C:\\Program Files\\SystemMacros\\Apmacro\\cfgrpt.xls", true},
      {"/opt/install/SystemMacros/trafTemplWC.xls", true},
      {"/opt/install/SystemMacros/BrinMain.XLS", true},
      {"UDREPORT.XLS", true},
      {"/home/user/.fetchwork/r101.tmp", false},
      {"/opt/install/SystemMacros/BrinPM.XLS.bak", false},
      {"/home/user/NotBrinPM.XLS", false},
  };
  for (const auto& c : cases) {
    const std::string shown = EventLine("CriticalError", json{-2147195503, notFound(c.path), "101"}, false);
    if (c.macro) {
      EXPECT_EQ(shown, macrosMissing) << c.path;
    } else {
      // An ordinary file keeps the engine's sentence. "Error: -2147195503 - " gives way to "Error
      // (task 101): ", and the "Routine: Output" line is dropped.
      EXPECT_EQ(shown, "Error (task 101): Task 101: Excel Workbook not found: " + c.path + ".")
          << c.path;
    }
  }
}

// PlainText takes off a leading "Error: NUMBER - ", joins the lines with single blanks and escapes
// the rest. The number is what marks the prefix: "Error: 13 - Type mismatch" loses it, while
// "Error: the text says so" has none and stays whole.
TEST(FetchworkOutput, ErrorsReadAsOnePlainLineUnlessVerbose) {
  using nlohmann::json;
  // Two kinds of line follow each other here: sentences broken over indented lines, which are to
  // be joined, and the trailer from "Internal Object Error:" on, which is to be cut.
  const std::string notFound =
      "Error: -2147195494 - Task 999: Could not initiate download. \n     It is possible the Task no longer "
      "exists.\n           Try refreshing the view.\nInternal Object Error: 26010\nProject: Fetchwork\nModule: "
      "Global\nRoutine: GetInfoByID";
  const struct {
    std::string text;
    std::string plain;
  } cases[] = {
      {notFound, "Task 999: Could not initiate download. It is possible the Task no longer exists. Try refreshing the "
                 "view."},
      {"Error: 13 - Type mismatch\r\nin Run", "Type mismatch in Run"},
      {"line one\r\rline two\n", "line one line two"},
      {"Error: the text says so", "Error: the text says so"},
      {"mail\x1b[2J\tdown", "mail\\x1b[2J\\tdown"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string plain = PlainText(c.text);
    EXPECT_EQ(plain, c.plain) << c.text;
    // Line breaks have to be joined before the text is escaped. In the other order they would
    // already be the two characters \n, and this search would find them.
    EXPECT_EQ(plain.find("\\n"), std::string::npos) << plain;
  }
  // Uses the first case's plain text as the expected sentence, so the notFound case has to stay
  // first in the table.
  EXPECT_EQ(EventLine("CriticalError", json{-2147195494, notFound, "999"}, false),
            "Error (task 999): " + cases[0].plain);
  EXPECT_EQ(EventLine("CriticalError", json{5, "no task\n", ""}, false), "Error: no task");
  // With the third argument left out, EventLine keeps the engine's details: the trailer's last
  // line must still be found.
  EXPECT_NE(EventLine("CriticalError", json{-2147195494, notFound, "999"}).find("Routine: GetInfoByID"),
            std::string::npos);
}

// A date with slashes that starts with two digits is read month first, so 03/04/2024 is the 4th of
// March. A date without a time gets none added. Text that does not fit a known form exactly comes
// back unchanged: "03/04/2024 6:00" has a one-digit hour and no seconds, so not even its date part
// is turned round.
TEST(FetchworkOutput, ListingDatesHaveOneForm) {
  const struct {
    const char* given;
    const char* shown;
  } cases[] = {
      {"03/04/2024 06:00:05", "2024-03-04 06:00:05"},
      {"2024/03/04 06:00:05", "2024-03-04 06:00:05"},
      {"2024-03-04T06:00:05", "2024-03-04 06:00:05"},
      {"2024-03-04 06:00:05", "2024-03-04 06:00:05"},
      {"12/31/1999", "1999-12-31"},
      {"", ""},
      {"Done", "Done"},
      {"03/04/2024 6:00", "03/04/2024 6:00"},
      {"13/04/20x4 06:00:05", "13/04/20x4 06:00:05"},
  };
  for (const auto& c : cases) EXPECT_EQ(ListingDate(c.given), c.shown) << c.given;
}

TEST(FetchworkOutput, AMistypedNameFindsTheNearestOne) {
  // The list holds close neighbours on purpose. "logn" is one letter away from both "log" and
  // "login", and the expected answer is "log", which stands earlier; reordering the names could
  // change what this case proves.
  const std::vector<std::string> names{"download", "delete", "jobs", "tasks", "log", "login", "query", "queue"};
  const struct {
    const char* word;
    // Empty when no name is near enough to suggest. "tsk" still finds "tasks" with two letters
    // added, but "x" finds nothing, although "log" is just three letters long.
    std::optional<std::string> nearest;
  } cases[] = {
      {"downlaod", "download"}, {"dowload", "download"}, {"jbos", "jobs"}, {"tsk", "tasks"}, {"logn", "log"},
      {"fetch", std::nullopt},  {"x", std::nullopt},     {"querry", "query"},
  };
  for (const auto& c : cases) EXPECT_EQ(NearestName(c.word, names), c.nearest) << c.word;
}

// The line is built from the task's end and from facts gathered beside it. A done task names its
// files or says "no file"; a failed one gives its reason and puts files saved all the same in
// brackets after it. With verbose, the status and the run's messages follow, separated by
// semicolons.
TEST(FetchworkOutput, ATasksEndSaysDoneWithItsFilesOrFailedWithWhyAndTheStepsOnlyWhenVerbose) {
  const std::vector<std::pair<std::string, std::string>> none;
  // Pairs of a status and its message. Of these five, the verbose line shows two messages: those
  // that merely repeat their status ("Running", "Done") are left out, and the report saved twice
  // is told once.
  const std::vector<std::pair<std::string, std::string>> written{
      {"Running", "Running"},
      {"Running", "Too many rows for Excel to process. Saved to file."},
      {"Running", "Excel report saved: traffic.xlsx"},
      {"Running", "Excel report saved: traffic.xlsx"},
      {"Done", "Done"}};
  const std::string spool = "Download failed: Velquor Server Error: \r\n'Empty Spool File'";
  // Explains why no mail went out. It shows just where the mail field is empty: cases that pass it
  // along with a sent or a failed mail expect that result instead.
  const std::string alone = "a task alone is never mailed, only a job's download mails";
  // A lost server takes the place of reasons that say nothing more, such as a run that returned
  // False or a socket error. A reason of the run's own, such as the empty spool file, stays first,
  // and the lost server is added after a semicolon.
  const std::string lost = "the data server 127.0.0.1:6444 cannot be reached (Connection refused)";
  const struct {
    // By position: the task, its job, the outcome, the reason, the last status, that status's
    // message, the files and the mail's result. The verbose tail joins outcome, status and message
    // with colons and adds a reason that is not empty in brackets, as in "status: Failed: Done:
    // Download queued" for an empty one.
    TaskEnd end;
    // The messages, why nothing was mailed and the lost server, in that order. One case adds a
    // fourth value, the mail server's address, which turns a bare connection error into a line
    // naming the server and the options to check.
    TaskEndFacts facts;
    bool verbose;
    // The reason is cleaned as an event's text is: "error 13: Type mismatch\r\nin Run" becomes
    // "Type mismatch in Run". An error number given twice, first by "error N:" and then by "Error:
    // N -", is removed in both places.
    std::string line;
  } cases[] = {
      {{"101", "1", "Done", "", "Done", "Done", {"/r/a.xlsx", "/r/b.txt"}, ""}, {written, "", ""}, false,
       "Task 101 done: /r/a.xlsx, /r/b.txt"},
      {{"101", "1", "Done", "", "Done", "Done", {"/r/a.xlsx", "/r/b.txt"}, ""}, {written, "", ""}, true,
       "Task 101 done: /r/a.xlsx, /r/b.txt; status: Done: Done: Done; messages: Too many rows for Excel to process. "
       "Saved to file. / Excel report saved: traffic.xlsx"},
      {{"101", "1", "Done", "", "Done", "Done", {}, ""}, {none, alone, ""}, false,
       "Task 101 done: no file (not mailed: a task alone is never mailed, only a job's download mails)"},
      {{"107", "6", "Done", "", "Done", "Done", {"/r/c.xlsx"}, "Sent"}, {none, "", ""}, false,
       "Task 107 done: /r/c.xlsx (mailed)"},
      {{"107", "6", "Done", "", "Done", "Done", {"/r/c.xlsx"}, "Sent: ops@example.org, noc@example.org"}, {none, alone, ""},
       false, "Task 107 done: /r/c.xlsx (mailed to ops@example.org, noc@example.org)"},
      {{"102", "1", "Failed", spool, "Failed", spool, {}, ""}, {none, "", ""}, false,
       "Task 102 failed: Download failed: Velquor Server Error: 'Empty Spool File'"},
      // --verbose joins a message's lines too: no escaped line break.
      {{"102", "1", "Failed", spool, "Failed", spool, {}, ""}, {none, "", ""}, true,
       "Task 102 failed: Download failed: Velquor Server Error: 'Empty Spool File'; status: Failed: Failed: Download "
       "failed: Velquor Server Error: 'Empty Spool File' (Download failed: Velquor Server Error: 'Empty Spool "
       "File')"},
      // The run's own reason, not the step its last status names; the error's
      // number with --verbose only.
      {{"102", "1", "Failed", spool, "Done", "Download queued", {}, ""}, {none, "", ""}, false,
       "Task 102 failed: Download failed: Velquor Server Error: 'Empty Spool File'"},
      {{"108", "7", "Failed", "error -2147023170: Error: -2147023170 - The report macro did not end within 2 s\r\n"
        "Internal Object Error: 198334", "Done", "DL Excel failed", {"/r/d.xlsx"}, ""}, {none, "", ""}, false,
       "Task 108 failed: The report macro did not end within 2 s (saved: /r/d.xlsx)"},
      {{"102", "1", "Failed", "Download failed (the task's run returned False)", "Failed", "Download failed (the "
        "task's run returned False)", {}, ""}, {written, "", ""}, true,
       "Task 102 failed: Download failed (the task's run returned False); status: Failed: Failed: Download failed "
       "(the task's run returned False) (Download failed (the task's run returned False)); messages: Too many rows "
       "for Excel to process. Saved to file. / Excel report saved: traffic.xlsx"},
      // A missing macro workbook: what to do, not the engine's words.
      {{"101", "1", "Failed", "error -2147195903: Error: -2147195903 - Task 101: Excel Workbook not found: "
        "C:/M/Apmacro/BrinPM.XLS.\r\nInternal Object Error: 1", "Done", "DL Excel failed", {}, ""},
       {none, "", ""}, false,
       "Task 101 failed: The report macros are missing on this machine: run 'fetchwork setup' once, then download "
       "again."},
      // A failed mail: the report was saved all the same.
      {{"107", "6", "Failed", "Mail failed: no server", "Done", "Mail failed: no server", {"/r/c.xlsx"},
        "Failed: no server"}, {none, alone, ""}, false,
       "Task 107 failed: the mail was not sent: no server (saved: /r/c.xlsx)"},
      {{"107", "6", "Failed", "", "Done", "Done", {}, "Failed: cannot connect to 127.0.0.1:46499"},
       {none, "", ""}, false, "Task 107 failed: the mail was not sent: cannot connect to 127.0.0.1:46499"},
      // A mail server that cannot be reached is named, with the setting to check.
      {{"107", "6", "Failed", "Mail failed: Failed to connect to 127.0.0.1 port 44117 after 0 ms: Couldn't connect to "
        "server", "Done", "Mail failed: Failed to connect to 127.0.0.1 port 44117 after 0 ms: Couldn't connect to "
        "server", {"/r/c.xlsx"}, "Failed: Failed to connect to 127.0.0.1 port 44117 after 0 ms: Couldn't connect to "
        "server"}, {none, "", "", "127.0.0.1:44117"}, false,
       "Task 107 failed: the mail server 127.0.0.1:44117 could not be reached (Couldn't connect to server); check "
       "'fetchwork setup --smtp-host/--smtp-port' (saved: /r/c.xlsx)"},
      {{"102", "1", "Failed", "error 13: Type mismatch\r\nin Run", "", "", {}, ""}, {none, "", ""}, false,
       "Task 102 failed: Type mismatch in Run"},
      {{"102", "1", "Failed", "", "", "", {}, ""}, {none, "", ""}, false, "Task 102 failed: no reason was given"},
      // A task of a job whose last task does not mail.
      {{"101", "1", "Done", "", "Done", "Done", {"/r/a.xlsx"}, ""},
       {none, "a job's mail goes with its last task, and task 102's destination does not mail", ""}, false,
       "Task 101 done: /r/a.xlsx (not mailed: a job's mail goes with its last task, and task 102's destination does "
       "not mail)"},
      // The server went away: its last step is no reason, the lost server is.
      {{"106", "5", "Failed", "the task's run returned False", "Done", "Download queued", {"/r/c.txt"}, ""},
       {none, "", lost}, false,
       "Task 106 failed: the data server 127.0.0.1:6444 cannot be reached (Connection refused) (saved: /r/c.txt)"},
      // The run's own reason, and the lost server besides; a socket's error
      // is no more than the lost server.
      {{"102", "1", "Failed", spool, "Failed", spool, {}, ""}, {none, "", lost}, false,
       "Task 102 failed: Download failed: Velquor Server Error: 'Empty Spool File'; the data server 127.0.0.1:6444 "
       "cannot be reached (Connection refused)"},
      {{"102", "1", "Failed", "error -2147219767: An unexpected error has occurred on the socket", "Done",
        "Download complete", {}, ""}, {none, "", lost}, false,
       "Task 102 failed: the data server 127.0.0.1:6444 cannot be reached (Connection refused)"},
      {{"106", "5", "Failed", "", "Done", "Download queued", {}, ""}, {written, "", lost}, true,
       "Task 106 failed: the data server 127.0.0.1:6444 cannot be reached (Connection refused); status: Failed: Done: "
       "Download queued; messages: Too many rows for Excel to process. Saved to file. / Excel report saved: "
       "traffic.xlsx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TaskEndLine(c.end, c.facts, c.verbose), c.line);
  }
}

// One short line for what waits for the server or will not be written; what
// a user cannot act on only with --verbose.
TEST(FetchworkOutput, AStatusWhoseAnswerNeverCameIsToldAfterItsTasksLineWithWhatBecameOfIt) {
  // The lines about a job take their number from here: a status whose task is "NULL" carries no
  // job number, and "Job 5" comes from this end's second field.
  const TaskEnd end{"106", "5", "Done", "", "Done", "Done", {"/r/c.txt"}, ""};
  const struct {
    // By position: the task, the message, what became of it, and whether the write may have
    // reached the server. For a kept "Done" that flag decides between "may not be on the server
    // yet" and "is not on the server yet". A fifth value, given for "other", is the message the
    // server shows instead.
    UnansweredStatus status;
    // Empty where the plain form says nothing. That holds for a status the server does show, and
    // for a mere step such as "Raw data: ToFile: OK" whose fate is unknown; a "Done" in the same
    // state is told.
    std::string line;
    std::string verbose;  // when it differs
  } cases[] = {
      {{"106", "Done", "shown", true}, "", "Task 106: the answer to \"Done\" was lost; the server shows it"},
      {{"106", "Raw data: ToFile: OK", "shown", true},
       "",
       "Task 106: the answer to its status \"Raw data: ToFile: OK\" was lost; the server shows it"},
      {{"106", "Done", "kept", true},
       "Task 106: \"Done\" may not be on the server yet; the engine writes it when the server answers (it tries for 10 "
       "minutes, then at the next login)",
       ""},
      {{"106", "Done", "kept", false},
       "Task 106: \"Done\" is not on the server yet; the engine writes it when the server answers (it tries for 10 "
       "minutes, then at the next login)",
       ""},
      {{"106", "Download failed (no data)", "kept", true},
       "Task 106: its failure may not be on the server yet; the engine writes it when the server answers",
       ""},
      {{"106", "Done", "unknown", true},
       "Task 106: \"Done\" may not be on the server, and the engine could not keep it to write later",
       ""},
      {{"106", "Raw data: ToFile: OK", "unknown", true},
       "",
       "Task 106: its status \"Raw data: ToFile: OK\": its answer was lost; the server may not show it"},
      {{"106", "Done", "other", true, "Download queued"},
       "Task 106: \"Done\" was not written: the server shows \"Download queued\" since",
       ""},
      {{"NULL", "", "kept", false}, "Job 5: its end waits for the server", ""},
      {{"NULL", "Job Group download done", "kept", true}, "Job 5: its end waits for the server", ""},
      {{"NULL", "", "unknown", false},
       "Job 5: its end may not be on the server, and the engine could not keep it to write later",
       ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnansweredLine(end, c.status, false), c.line) << c.status.message;
    // An empty verbose text stands for "same as the plain line", so this table cannot express a
    // case that goes silent with verbose.
    EXPECT_EQ(UnansweredLine(end, c.status, true), c.verbose.empty() ? c.line : c.verbose) << c.status.message;
  }
}

TEST(FetchworkOutput, AJournalThatCannotBeSavedNamesWhatToFix) {
  // The part both forms share. It ends in "; " because the advice that completes the sentence
  // depends on the last argument.
  const std::string told = "The engine cannot save its journal of open runs (/p/webfetchwork-open-runs.json.new: "
                           "Operation not permitted): if it ends during a run, the run is not written back failed "
                           "at the next login; ";
  // With true the advice is about the journal file itself, so the full path appears a second time.
  EXPECT_EQ(JournalUnsavedLine("/p/webfetchwork-open-runs.json.new", "Operation not permitted", true),
            told + "remove or fix /p/webfetchwork-open-runs.json.new.");
  // With false the advice is about the directory, which is the same path cut before its last
  // slash: /p.
  EXPECT_EQ(JournalUnsavedLine("/p/webfetchwork-open-runs.json.new", "Operation not permitted", false),
            told + "make /p writable.");
}

// RunStatuses picks one run out of a task's whole history. It gets the statuses the run is known
// to have written and returns the stretch from the first to the last of them, including what
// others wrote in between.
TEST(FetchworkOutput, ARunsStatusesAreItsOwnAndTheMacrosButNoEarlierRunsOfTheTask) {
  using Statuses = std::vector<std::pair<std::string, std::string>>;
  // Contains the same three messages as own, in the same order, so taking the first match in the
  // history would return this run. The file name Old.xlsx gives such a mistake away.
  const Statuses earlier{{"Done", "Download queued"}, {"Done", "Excel started"},
                         {"Done", "Excel report saved: Old.xlsx"}, {"Done", "Done"}};
  // Lacks the "Excel report saved" status that stands third in run, so own is not one unbroken
  // stretch of the history and has to be matched with a gap.
  const Statuses own{{"Done", "Download queued"}, {"Done", "Excel started"}, {"Done", "Done"}};
  const Statuses run{{"Done", "Download queued"}, {"Done", "Excel started"},
                     {"Done", "Excel report saved: New.xlsx"}, {"Done", "Done"}};
  // Takes the first list by value and appends to that copy, so earlier and run stay unchanged for
  // the cases that use them again.
  const auto joined = [](Statuses a, const Statuses& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    const char* what;
    Statuses history;
    // Empty means there is nothing to look for, and the result is empty even with a full history.
    // The reverse case, an empty history, returns own as it is.
    Statuses own;
    Statuses expected;
  } cases[] = {
      {"the only run, with its macro's status", run, own, run},
      {"after an earlier run", joined(earlier, run), own, run},
      {"a status written between the runs", joined(joined(earlier, {{"Done", "Task stopped"}}), run), own, run},
      {"a later run begun meanwhile", joined(run, {{"Done", "Download queued"}}), own, run},
      {"a run that wrote its first status twice",
       joined(earlier, {{"Done", "Download queued"}, {"Done", "Download queued"}, {"Done", "Done"}}),
       {{"Done", "Download queued"}, {"Done", "Download queued"}, {"Done", "Done"}},
       {{"Done", "Download queued"}, {"Done", "Download queued"}, {"Done", "Done"}}},
      {"a history without the run (the server answered nothing)", {}, own, own},
      {"a run that told nothing", joined(earlier, run), {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunStatuses(c.history, c.own), c.expected) << c.what;
}

// A "|" inside a value travels as \p and a backslash as two, so a bare "|" can only be a
// separator. Two separators in a row give an empty field, which has to be kept or the later
// columns would shift.
TEST(FetchworkOutput, EscapedRowsSplitBackIntoTheirFields) {
  // As the engine joins the fields that EscapedColumn gave the server.
  EXPECT_EQ(SplitRow("101|Cell traffic\\pbusy hour|C:\\\\x||Done"),
            (std::vector<std::string>{"101", "Cell traffic|busy hour", "C:\\x", "", "Done"}));
  // A row without a separator is one field, not an empty list.
  EXPECT_EQ(SplitRow("7"), std::vector<std::string>{"7"});
  // The inner REPLACE has to double the backslashes before the outer one brings in \p. For a|b
  // this gives a\pb. The other way round, the new backslash would be doubled as well, and a\\pb
  // would split back into a\pb instead of a|b.
  EXPECT_EQ(EscapedColumn("NAME"), "REPLACE(REPLACE(NAME, '\\', '\\\\'), '|', '\\p')");
}

// Rows here mark a "|" inside a value as \|, unlike the \p that SplitRow reads. The plain form
// keeps that mark, since "|" is still its separator; the TSV form drops it, since a TAB separates
// there.
TEST(FetchworkOutput, AQueryRowKeepsItsFieldsApart) {
  const struct {
    std::string row;  // as the engine sends it, its fields apart
    std::string plain;
    // In the row C:\\x\||y the first two backslashes are a pair, \| is a bar within the value and
    // the last bar separates. The result is C:\\x| and y with a TAB between them; the pair stays
    // doubled here too.
    std::string tsv;
  } cases[] = {
      {"101|Cell traffic|busy hour|Done", "101|Cell traffic|busy hour|Done", "101\tCell traffic\tbusy hour\tDone"},
      {"7", "7", "7"},
      {"a||c", "a||c", "a\t\tc"},
      {"|", "|", "\t"},
      {"", "", ""},
      // A "|" inside a value is no separator; a backslash shows doubled.
      {"Cell traffic\\|busy hour|Done", "Cell traffic\\|busy hour|Done", "Cell traffic|busy hour\tDone"},
      {"C:\\\\x\\||y", "C:\\\\x\\||y", "C:\\\\x|\ty"},
      // A TAB inside a field cannot start another; a line break at a field's
      // end is nothing, inside it a blank.
      {"a\tb|c", "a\\tb|c", "a\\tb\tc"},
      {"two\r\nlines \n|x", "two lines|x", "two lines\tx"},
      {"\x1b[2J", "\\x1b[2J", "\\x1b[2J"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QueryLine(c.row, false), c.plain) << c.row;
    EXPECT_EQ(QueryLine(c.row, true), c.tsv) << c.row;
  }
}

// Each of NERIMO_MACRO_DEADLINE's cases says what applied, naming a value
// that was not taken.
TEST(FetchworkOutput, TheDeadlineLinesSayWhatAppliedAndNameAValueNotTaken) {
  const struct {
    // Without a value the variable was unset. Unset or unreadable settings give the default of
    // 1800 s, while 0 and numbers above 2147483647 mean no deadline. "1e9" counts as unreadable
    // because it is not written in digits alone.
    std::optional<std::string> setting;
    std::string line;
  } engine[] = {
      {"600", "Report macros may run 600 s each: the engine's NERIMO_MACRO_DEADLINE when it started."},
      {"0", "Report macros may run without a deadline: the engine's NERIMO_MACRO_DEADLINE when it started."},
      {"99999999999",
       "Report macros may run without a deadline: the engine's NERIMO_MACRO_DEADLINE when it started, "
       "\"99999999999\", is past the longest deadline (2147483647 s)."},
      {std::nullopt,
       "Report macros may run 1800 s each, the default: NERIMO_MACRO_DEADLINE was unset when the engine started."},
      {"abc",
       "Report macros may run 1800 s each, the default: the engine's NERIMO_MACRO_DEADLINE when it started, "
       "\"abc\", is not a whole number of seconds."},
      {"-5",
       "Report macros may run 1800 s each, the default: the engine's NERIMO_MACRO_DEADLINE when it started, "
       "\"-5\", is not a whole number of seconds."},
      {"1e9",
       "Report macros may run 1800 s each, the default: the engine's NERIMO_MACRO_DEADLINE when it started, "
       "\"1e9\", is not a whole number of seconds."},
      {"\x1b[2J",
       "Report macros may run 1800 s each, the default: the engine's NERIMO_MACRO_DEADLINE when it started, "
       "\"\\x1b[2J\", is not a whole number of seconds."},
  };
  for (const auto& c : engine) EXPECT_EQ(EngineDeadlineLine(c.setting), c.line) << c.setting.value_or("(unset)");

  const std::string keeps = "The running engine keeps report macros ";
  // Ends with an open bracket, which the tail closes. Between the two stands how this command's
  // own setting reads, for example "60 s" or "unset: 1800 s, the default".
  const std::string until = " until it next starts, not this command's NERIMO_MACRO_DEADLINE (";
  const std::string tail =
      "); it ends a few seconds after its last command when nothing is queued and its queue is not stopped.";
  // The deadlines that result are compared, not the texts: "60" and "060" both give 60 s, and "0"
  // and "99999999999" both give none, so these pairs expect an empty line.
  const struct {
    std::optional<std::string> engine;
    // A value of the command's own that is not taken is quoted together with what applies in its
    // place: "-5" reads as not a whole number, so 1800 s is set against the engine's 60 s.
    std::optional<std::string> own;
    std::string line;
  } kept[] = {
      // The same deadline, however it was set, is nothing to say.
      {std::nullopt, std::nullopt, ""},
      {std::nullopt, "1800", ""},
      {"abc", std::nullopt, ""},
      {"0", "99999999999", ""},
      {"60", "060", ""},
      {std::nullopt, "60", keeps + "to 1800 s each" + until + "60 s" + tail},
      {"60", std::nullopt, keeps + "to 60 s each" + until + "unset: 1800 s, the default" + tail},
      {"60", "-5", keeps + "to 60 s each" + until + "\"-5\", not a whole number: 1800 s, the default" + tail},
      {"0", "60", keeps + "without a deadline" + until + "60 s" + tail},
      {"60", "0", keeps + "to 60 s each" + until + "\"0\": no deadline" + tail},
  };
  for (const auto& c : kept) {
    EXPECT_EQ(DeadlineKeptLine(c.engine, c.own), c.line)
        << c.engine.value_or("(unset)") << " / " << c.own.value_or("(unset)");
  }
}

}  // namespace
}  // namespace fetchwork
