/*
 * Answers one XML request at a time for a client session, running SQL, stored requests,
 * procedures, bulk inserts, spool downloads and gateway views, or passing the request on to
 * another data server. Session::Handle numbers the request and hands it to a Request, whose Run
 * calls Dispatch and turns what the handlers throw into a failure frame or an ERROR answer.
 * Dispatch picks the handler from the root's attributes; stored and re-run texts come back into it
 * with a raised depth. Other requests need a USER login first, kept in the Session. Handlers set
 * context_ and data_ before the step that may fail, since Run builds its ERROR from them.
 */
#include "dataserver/session.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "dataserver/answers.hpp"
#include "dataserver/client.hpp"
#include "dataserver/database.hpp"
#include "dataserver/dates.hpp"
#include "dataserver/procedures.hpp"
#include "dataserver/sql_dialect.hpp"
#include "runtime/ascii.hpp"
#include "runtime/xml.hpp"
#include "toolbase/mutility_cdata.hpp"
#include "toolbase/mutility_password.hpp"

namespace dataserver {

namespace fs = std::filesystem;
namespace sqlite = runtime::sqlite;
namespace xml = runtime::xml;
using runtime::EqualsIgnoreCase;

namespace {

// Stored requests and re-run texts may name further ones; this deep at most.
constexpr int kMaxDepth = 4;
// Bytes of data_ that Data() lets into an ERROR. Data given straight to Refuse does not pass
// through this limit.
constexpr size_t kMaxErrorData = 4000;
// In milliseconds. Used when RemoteTimeout is absent, zero, negative or not a number.
constexpr Client::Timeout kRemoteTimeout{30000};

// A request the server cannot read: answered with a type 0 frame.
struct Unreadable {
  std::string text;
};

// A request the server reads but refuses: answered with an ERROR.
struct Refused {
  // Carries its own context and data, so Run does not consult context_ or data_ for it.
  answers::ErrorInfo info;
};

using Values = std::vector<std::pair<std::string, std::string>>;

// The result is a view into the caller's text and must not outlive it; text of blanks alone gives
// an empty view.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Looks at direct children only and compares the name exactly. Without a match the node returned
// is empty and tests false.
xml::Node Child(const xml::Node& parent, std::string_view name) {
  for (xml::Node child = parent.firstChild(); child; child = child.nextSibling()) {
    if (child.nodeType() == xml::NODE_ELEMENT && child.nodeName() == name) return child;
  }
  return {};
}

std::vector<xml::Node> Children(const xml::Node& parent, std::string_view name) {
  std::vector<xml::Node> out;
  for (xml::Node child = parent.firstChild(); child; child = child.nextSibling()) {
    if (child.nodeType() == xml::NODE_ELEMENT && child.nodeName() == name) out.push_back(child);
  }
  return out;
}

// A SET_VALUE carries its value in a Value attribute or as (CDATA) content.
Values SetValues(const xml::Node& parent) {
  // Order and duplicates are kept, because Find and Separator let a later entry win over an
  // earlier one.
  Values values;
  for (const xml::Node& element : Children(parent, "SET_VALUE")) {
    std::optional<std::string> value = element.getAttribute("Value");
    values.emplace_back(element.getAttribute("Name").value_or(""), value ? *value : element.text());
  }
  return values;
}

// The last match wins, ignoring case. WithSetValues relies on this: values put in front act as
// defaults that the request's own SET_VALUEs override.
std::optional<std::string> Find(const Values& values, std::string_view name) {
  std::optional<std::string> found;
  for (const auto& [key, value] : values) {
    if (EqualsIgnoreCase(key, name)) found = value;
  }
  return found;
}

// "<prefix>.DataSeparator", whatever the prefix (DB, a gateway's name).
std::string Separator(const Values& values, std::string_view fallback) {
  std::string separator(fallback);
  constexpr std::string_view kSuffix = ".DataSeparator";
  for (const auto& [key, value] : values) {
    const bool named = key.size() >= kSuffix.size() &&
                       EqualsIgnoreCase(std::string_view(key).substr(key.size() - kSuffix.size()), kSuffix);
    // An empty separator is skipped and the earlier one stays. Split depends on that: searching
    // for an empty string matches at position 0 and removes nothing, so its loop would not end.
    if (named && !value.empty()) separator = value;
  }
  return separator;
}

// Gives one part more than there are separators, so empty fields survive: "a||b" split at "|" is
// "a", "", "b", and an empty text is one empty part. BulkInsert counts on this when it compares
// fields with members.
std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  for (;;) {
    const size_t end = text.find(separator);
    parts.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + separator.size());
  }
}

// Leaves the vendor code at 0 and the vendor text empty. Being noreturn, it can end a function
// that has to return an Answer.
[[noreturn]] void Refuse(std::string message, std::string context, std::string data = {}) {
  throw Refused{{std::move(message), std::move(context), 0, {}, std::move(data)}};
}

// The regular file of the spool folder that `name` names; none for a name
// that would leave the folder.
std::optional<fs::path> SpoolFile(const fs::path& spool, std::string_view name) {
  if (spool.empty() || name.empty()) return std::nullopt;
  const fs::path relative(name);
  if (relative.is_absolute()) return std::nullopt;
  // Compares whole path components, so "a..b" is accepted while "a/../b" is turned down even
  // though it would stay inside the folder.
  for (const fs::path& part : relative) {
    if (part == "..") return std::nullopt;
  }
  // Through the real paths, so a link inside the folder cannot lead out.
  std::error_code error;
  const fs::path root = fs::canonical(spool, error);
  if (error) return std::nullopt;
  // canonical fails for a path that does not exist, so a missing file ends here as "none".
  const fs::path file = fs::canonical(spool / relative, error);
  if (error || !fs::is_regular_file(file, error)) return std::nullopt;
  // Compares component by component rather than as strings: with root /spool, the file /spool2/x
  // differs at the first name, although its text starts with "/spool". The file lies inside only
  // if the whole root was matched.
  const auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (rootEnd != root.end()) return std::nullopt;
  return file;
}

// Appends at most `size` bytes of the file, read in one piece; false when
// none came.
bool AppendFile(std::string& text, const fs::path& file, uintmax_t size) {
  std::ifstream in(file, std::ios::binary);
  const size_t at = text.size();
  // The string grows to the expected size first and is cut back to what was really read, so a file
  // that failed to open or has become shorter leaves no padding behind. Text already in the string
  // is untouched.
  text.resize(at + static_cast<size_t>(size));
  in.read(text.data() + at, static_cast<std::streamsize>(size));
  text.resize(at + static_cast<size_t>(in.gcount()));
  return text.size() > at;
}

void BindField(sqlite::Statement& insert, int index, std::string value, std::string_view type,
               const std::optional<std::string>& dateFormat, const std::string& where) {
  // An empty field becomes NULL whatever its column type.
  if (value.empty()) return insert.BindNull(index);
  for (char& c : value) {
    // A client sends a bar inside a value as kEscapedBar, so that it is not taken for a separator.
    // It is turned back only here, after Split has run.
    if (c == answers::kEscapedBar) c = '|';
  }
  const std::string kind = sql::Upper(type);
  if (kind == "INT" || kind == "INTEGER" || kind == "FLOAT" || kind == "DOUBLE" || kind == "NUMBER") {
    const std::string_view t = Trim(value);
    int64_t whole = 0;
    // Integers are tried first to keep all their digits. "12" binds as the integer 12; for "12.5"
    // the parse stops at the point, so end is not the end of the text and the double branch takes
    // it. An integer beyond 64 bits also falls through to double.
    if (auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), whole); ec == std::errc() && end == t.end()) {
      return insert.BindInt64(index, whole);
    }
    double real = 0;
    if (auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), real); ec == std::errc() && end == t.end()) {
      return insert.BindDouble(index, real);
    }
    // Reached when neither parse used up the whole text, as with "12x" or a field of blanks only.
    throw DbError(1722, VendorText(1722, "invalid number"), where + ": '" + value + "'");
  }
  if (kind == "DATE" || kind == "DATETIME" || kind == "TIME") {
    // With DB.DateTimeFormat the value has to fit that pattern; without it dates::Parse decides.
    // Either way the column receives the one form that dates::Stored writes.
    const auto date = dateFormat ? dates::FromPattern(value, *dateFormat) : dates::Parse(value);
    if (!date) throw DbError(1861, VendorText(1861, "literal does not match format string"), where + ": '" + value + "'");
    return insert.BindText(index, dates::Stored(*date));
  }
  insert.BindText(index, value);
}

// The request text with the given SET_VALUEs put first into its root.
std::string WithSetValues(const std::string& text, const Values& values) {
  xml::Document doc;
  // Text that does not parse is handed back unchanged, so that Dispatch is the one to report it.
  if (values.empty() || !doc.loadXML(text)) return text;
  const xml::Node root = doc.documentElement();
  // Collected before anything is appended, because the loops below move these nodes and a walk by
  // nextSibling would lose its place.
  std::vector<xml::Node> existing;
  for (xml::Node child = root.firstChild(); child; child = child.nextSibling()) existing.push_back(child);
  for (const auto& [name, value] : values) {
    xml::Node element = doc.createElement("SET_VALUE");
    element.setAttribute("Name", name);
    element.setAttribute("Value", value);
    root.appendChild(element);
  }
  // Appending a node that is already in the tree moves it to the end, so the old children, in
  // their old order, end up behind the new SET_VALUEs.
  for (const xml::Node& child : existing) root.appendChild(child);
  return doc.xml();
}

// Accepts a list whose items are a name, optionally followed by ASC or DESC in any case. "A desc,
// B" passes; "A B" and "A NULLS LAST" do not, nor does an item with a token other than names and
// spaces.
bool SortIsPlain(std::string_view sort) {
  for (const std::string& item : sql::SplitList(sort)) {
    std::vector<std::string> words;
    for (const sql::Token& token : sql::Tokenize(item)) {
      if (token.kind == sql::TokenKind::Name) {
        words.emplace_back(token.text);
      } else if (token.kind != sql::TokenKind::Space) {
        return false;
      }
    }
    if (words.empty() || words.size() > 2) return false;
    if (words.size() == 2 && sql::Upper(words[1]) != "ASC" && sql::Upper(words[1]) != "DESC") return false;
  }
  return true;
}

// ERROR answers go out with this frame type too. Only kFrameFailure marks a request that got no
// proper answer.
Answer Ok(std::string payload) { return {kFrameAnswer, std::move(payload)}; }

}  // namespace

// One request: its number, and what its failure answer names.
class Session::Request {
public:
  // Reads counter_ after Handle has raised it, and needs a session with a database, as db_ is
  // bound by dereferencing the pointer.
  Request(Session& session, bool refuseLogin)
      : s_(session), db_(*session.db_), id_(session.counter_), refuseLogin_(refuseLogin) {}

  Answer Run(std::string_view text) {
    try {
      Answer answer = Dispatch(text, 0);
      // Measured once the answer is complete, so the request has already run; nothing here takes
      // back what it changed.
      if (answer.payload.size() > s_.options_.maxAnswer) {
        return Ok(answers::Error(id_, {AnswerTooLarge(s_.options_.maxAnswer), context_, 0, {}, Data()}));
      }
      return answer;
    } catch (const Unreadable& failure) {
      return {kFrameFailure, failure.text};
    } catch (const Refused& refused) {
      return Ok(answers::Error(id_, refused.info));
    } catch (const DbError& error) {
      return Ok(answers::Error(id_, {error.Message(), context_, error.Code(), error.VendorMessage(), Data()}));
    } catch (const sqlite::Error& error) {
      // The keyword comes from data_, so a handler must store its SQL there before running it for
      // the error to be translated for the right kind of statement.
      const DbError vendor = TranslateError(error, sql::FirstKeyword(data_));
      return Ok(answers::Error(id_, {vendor.Message(), context_, vendor.Code(), vendor.VendorMessage(), Data()}));
    } catch (const runtime::ComError& error) {
      return Ok(answers::Error(id_, {error.Description(), context_, 0, {}, Data()}));
    } catch (const std::bad_alloc&) {
      // A short fixed text, since building an ERROR from context_ and data_ would need still more
      // memory.
      return {kFrameFailure, "Out of memory"};
    }
  }

private:
  std::string Data() const { return data_.substr(0, kMaxErrorData); }

  // depth is 0 for the client's own text and rises by one for each stored or re-run request
  // entered from it.
  Answer Dispatch(std::string_view text, int depth) {
    xml::Document doc;
    if (!doc.loadXML(text)) throw Unreadable{"Unparsable request: the text is not XML"};
    const xml::Node root = doc.documentElement();
    if (root.nodeName() != "QUERY") throw Unreadable{"Unknown request: <" + root.nodeName() + ">"};
    const std::optional<std::string> type = root.getAttribute("Type");
    // Must stand before the login check, or no client could ever log in.
    if (type == "USER") return Login(root);
    if (!s_.LoggedIn()) throw Unreadable{"Not logged in"};
    if (!type) return ById(root, depth);
    if (*type == "DB") return Db(doc, root, depth);
    if (*type == "SYSTEM") return System(root);
    if (*type == "GATEWAY_STATUS" || *type == "GATEWAY_GROUP_STATUS") return Gateway(root, *type);
    Refuse("Requests of type '" + *type + "' (gateway and event requests) are not supported", *type);
  }

  Answer Login(const xml::Node& root) {
    context_ = "LOGIN";
    const xml::Node login = Child(root, "LOGIN");
    if (!login) throw Unreadable{"Unparsable request: a USER request without LOGIN"};
    const std::string name = login.getAttribute("Name").value_or("");
    const std::string password = toolbase::MUtility::DecryptUserPassword(login.getAttribute("Password").value_or(""));
    // Cleared before the check, so a failed attempt also drops the name of an earlier login. A
    // USER request without a LOGIN element has already thrown and leaves the session as it was.
    s_.user_.clear();
    sqlite::Statement user(db_.Connection(), "SELECT PASSWORD FROM DS_USERS WHERE upper(USER_NAME) = upper(?1)");
    user.BindText(1, name);
    if (!refuseLogin_ && !name.empty() && user.Step() && user.ColumnText(0) == password) {
      // Keeps the name as the client spelled it, although the lookup ignores case.
      s_.user_ = name;
      return Ok(answers::Element(id_, "LOGIN", {{"Name", name}}));
    }
    // A refused login, an empty name, an unknown user and a wrong password all end here with the
    // same answer, and each raises the count.
    ++s_.failedLogins_;
    return Ok(answers::Error(
        id_, {"Login Failed", "LOGIN", 1017, VendorText(1017, "invalid username/password; logon denied"), name}));
  }

  // A stored request: <QUERY Id='name'/>.
  Answer ById(const xml::Node& root, int depth) {
    const std::optional<std::string> id = root.getAttribute("Id");
    if (!id) throw Unreadable{"Unknown request type: a QUERY without Type or Id"};
    context_ = "QUERY " + *id;
    if (root.firstChild()) Refuse("Event requests are not supported", context_);
    // With kMaxDepth at 4, a stored request that names itself is looked up at depths 0 to 3 and
    // refused at depth 4, so a cycle ends.
    if (depth >= kMaxDepth) Refuse("Stored requests nest more than " + std::to_string(kMaxDepth) + " deep", context_);
    sqlite::Statement stored(db_.Connection(), "SELECT REQUEST_TEXT FROM DS_STORED_QUERIES WHERE QUERY_ID = ?1");
    stored.BindText(1, *id);
    if (!stored.Step()) Refuse("There is no stored request '" + *id + "'", context_);
    // Copied out while the text behind Trim's view still exists. Trimming also lets a stored
    // request with leading line breaks be recognised by its '<' below.
    const std::string text(Trim(stored.ColumnText(0)));
    if (!text.empty() && text[0] == '<') return Dispatch(text, depth + 1);
    // Stored SQL runs without any SET_VALUEs.
    return Sql(text, {});
  }

  Answer Db(xml::Document& doc, const xml::Node& root, int depth) {
    const Values values = SetValues(root);
    // Checked before RerunQuery, so a request carrying both is re-run by the remote server and not
    // here.
    if (root.getAttribute("RemoteHost")) return Forward(doc, root);
    if (EqualsIgnoreCase(root.getAttribute("RerunQuery").value_or(""), "yes")) return Rerun(root, values, depth);
    xml::Node command;
    // The first element that is not a SET_VALUE is the command; elements after it are ignored.
    for (xml::Node child = root.firstChild(); child && !command; child = child.nextSibling()) {
      if (child.nodeType() == xml::NODE_ELEMENT && child.nodeName() != "SET_VALUE") command = child;
    }
    if (!command) throw Unreadable{"Unknown request type: a DB request without SQL, TRANSACTION, PROCEDURE or BULKINSERT"};
    const std::string name = command.nodeName();
    if (name == "SQL") return Sql(command.text(), values);
    if (name == "TRANSACTION") return Transaction(command);
    if (name == "PROCEDURE") return Procedure(command);
    if (name == "BULKINSERT") return BulkInsert(command, values);
    throw Unreadable{"Unknown request type: <" + name + "> in a DB request"};
  }

  Answer Sql(std::string_view text, const Values& values) {
    context_ = "SQL";
    // Set before anything can throw, so the ERROR quotes the statement and Run finds its keyword.
    // For SQL reached through ById or Rerun, this context replaces theirs.
    data_ = std::string(text);
    // Tested before splitting, because ParseBlock wants the block whole.
    if (sql::FirstKeyword(text) == "BEGIN") return Block(text);
    const std::vector<std::string> statements = sql::SplitStatements(text);
    if (statements.empty()) throw DbError(900, VendorText(900, "invalid SQL statement"), "no statement");
    if (statements.size() > 1) throw DbError(911, VendorText(911, "invalid character"), "one statement per request");
    Outcome out = db_.Execute(statements.front(), values);
    if (out.returnsRows) return Ok(answers::Dataset(id_, std::move(out.rows), Separator(values, "|")));
    return Ok(answers::Result(id_, out.changes));
  }

  Answer Block(std::string_view text) {
    std::string problem;
    const std::optional<sql::Call> call = sql::ParseBlock(text, problem);
    if (!call) throw DbError(6550, VendorText(6550, "line 1, column 1: PLS-00103: " + problem));
    context_ = "BEGIN " + call->name;
    std::vector<ArgValue> args;
    // The arguments are expressions, so the database evaluates them first and the procedure
    // receives the results as text. What the call leaves in args is dropped; the PROCEDURE request
    // is the one that returns it.
    for (const Value& value : db_.Evaluate(call->arguments)) args.push_back(ToText(value));
    CallProcedure(db_, call->name, args, false);
    return Ok(answers::Result(id_, std::nullopt));
  }

  Answer Transaction(const xml::Node& command) {
    // Lower-cased once for both the comparison and the answer: a request for "COMMIT" is answered
    // with "commit".
    const std::string action = runtime::AsciiLowerCopy(command.getAttribute("Action").value_or(""));
    context_ = "TRANSACTION " + action;
    if (action == "begin") {
      db_.Begin();
    } else if (action == "commit") {
      db_.Commit();
    } else if (action == "rollback") {
      db_.Rollback();
    } else {
      Refuse("Unknown transaction action '" + action + "'", context_);
    }
    return Ok(answers::Element(id_, "TRANSACTION", {{"Action", action}}));
  }

  Answer Procedure(const xml::Node& command) {
    const std::optional<std::string> name = command.getAttribute("Name");
    if (!name || name->empty()) Refuse("A PROCEDURE request without a Name", "PROCEDURE");
    context_ = "PROCEDURE " + *name;
    std::vector<answers::ProcedureArg> sent;
    std::vector<ArgValue> args;
    for (const xml::Node& arg : Children(command, "ARG")) {
      ArgValue value = arg.getAttribute("Value");
      // Null='yes' wins over a Value that is also present. An ARG without a Value is null as well.
      if (EqualsIgnoreCase(arg.getAttribute("Null").value_or(""), "yes")) value.reset();
      sent.push_back({value, arg.getAttribute("Type").value_or(""), arg.getAttribute("Name").value_or("")});
      args.push_back(value);
    }
    // The call works on args in place: it may overwrite entries and append some for arguments the
    // request left out, so args can come back longer than sent.
    const ProcedureDef& called = CallProcedure(db_, *name, args, true);
    for (size_t i = 0; i < sent.size(); ++i) sent[i].value = args[i];
    // An OUT argument the request left out comes back as a further ARG, so
    // that the value it returns is the answer's last.
    const size_t slot = called.returns ? 1 : 0;
    for (size_t i = sent.size(); i < args.size(); ++i) {
      const ParameterDef& parameter = called.parameters[i - slot];
      if (parameter.out) sent.push_back({args[i], parameter.dataType, parameter.name});
    }
    return Ok(answers::Procedure(id_, *name, sent));
  }

  Answer BulkInsert(const xml::Node& command, const Values& values) {
    context_ = "BULKINSERT";
    const xml::Node schema = Child(command, "SCHEMA");
    const xml::Node cls = schema ? Child(schema, "CLASS") : xml::Node();
    const xml::Node data = Child(command, "DATA");
    if (!cls || !data) Refuse("A BULKINSERT needs SCHEMA/CLASS and DATA", context_);
    const std::string table = cls.getAttribute("Name").value_or("");
    // Table and column names are joined into the SQL text, where they cannot be bound as
    // parameters, so only plain names get through.
    if (!sql::IsPlainName(table)) Refuse("'" + table + "' is not a table name", context_);
    context_ += " " + table;
    std::vector<std::pair<std::string, std::string>> members;  // name, type
    std::string columns, parameters;
    for (const xml::Node& member : Children(cls, "DATAMEMBER")) {
      const std::string name = member.getAttribute("Name").value_or("");
      if (!sql::IsPlainName(name)) Refuse("'" + name + "' is not a column name", context_);
      members.emplace_back(name, member.getAttribute("Type").value_or(""));
      columns += (columns.empty() ? "" : ", ") + name;
      // The number is the member's position, counted from 1: members A and B of table T give
      // "INSERT INTO T (A, B) VALUES (?1, ?2)". BindField is later called with the same positions.
      parameters += (parameters.empty() ? "?" : ", ?") + std::to_string(members.size());
    }
    if (members.empty()) Refuse("A BULKINSERT class without DATAMEMBERs", context_);
    data_ = "INSERT INTO " + table + " (" + columns + ") VALUES (" + parameters + ")";
    // Rows are split at tabs by default, whereas datasets are written with "|".
    const std::string separator = Separator(values, "\t");
    const std::optional<std::string> dateFormat = Find(values, "DB.DateTimeFormat");
    int64_t rows = 0;
    try {
      // The statement is prepared once and reused for every row. A bad row leaves the lambda as an
      // exception, so no Result is sent for the rows before it.
      db_.Atomically([&] {
        sqlite::Statement insert(db_.Connection(), data_);
        for (const xml::Node& object : Children(data, "OBJECT")) {
          // Counted before the checks, so messages number rows from 1.
          ++rows;
          const std::vector<std::string> fields = Split(object.text(), separator);
          // Too many values are refused like too few. The equal count also ensures that every
          // parameter is bound anew, since SQLite keeps old bindings across a reset.
          if (fields.size() != members.size()) {
            Refuse("Row " + std::to_string(rows) + " has " + std::to_string(fields.size()) + " values for " +
                       std::to_string(members.size()) + " members",
                   context_, object.text());
          }
          for (size_t i = 0; i < fields.size(); ++i) {
            BindField(insert, static_cast<int>(i + 1), fields[i], members[i].second, dateFormat,
                      "row " + std::to_string(rows) + ", " + members[i].first);
          }
          insert.Step();
          // A stepped SQLite statement has to be reset before new values can be bound to it.
          insert.Reset();
        }
      });
    } catch (const sqlite::Error& error) {
      throw TranslateError(error, "INSERT");
    }
    return Ok(answers::Result(id_, rows));
  }

  // <QUERY Type='DB' RerunQuery='yes' [ForwardSetValues='yes']><SQL Query='SELECT ...'/></QUERY>:
  // the rows' first column, joined, is the request (or SQL) to run.
  Answer Rerun(const xml::Node& root, const Values& values, int depth) {
    context_ = "RerunQuery";
    const xml::Node sqlNode = Child(root, "SQL");
    // The Query attribute comes first; the element's content serves only when there is none.
    const std::string query = sqlNode ? sqlNode.getAttribute("Query").value_or(sqlNode.text()) : std::string();
    if (Trim(query).empty()) Refuse("RerunQuery without <SQL Query='...'/>", context_);
    data_ = query;
    const std::vector<std::string> statements = sql::SplitStatements(query);
    if (statements.size() != 1) throw DbError(911, VendorText(911, "invalid character"), "one statement per request");
    // The SET_VALUEs always apply to this outer query. ForwardSetValues decides only whether the
    // text it finds gets them too.
    const Outcome out = db_.Execute(statements.front(), values);
    if (!out.returnsRows || out.rows.columns.empty()) Refuse("RerunQuery needs a SELECT", context_, query);
    std::string text;
    // Joined without a separator, so a request stored in pieces over several rows becomes whole
    // again; a null cell adds nothing. The query's row order therefore matters.
    for (const auto& row : out.rows.rows) text += ToText(row.front()).value_or("");
    const bool forward = EqualsIgnoreCase(root.getAttribute("ForwardSetValues").value_or(""), "yes");
    const std::string stored(Trim(text));
    if (stored.empty()) Refuse("The text to re-run is empty", context_, query);
    // Plain SQL takes the values as an argument and needs no depth check, as Sql never comes back
    // to Dispatch. XML has to carry them in its own text.
    if (stored[0] != '<') return Sql(stored, forward ? values : Values{});
    if (depth >= kMaxDepth) Refuse("Re-run requests nest more than " + std::to_string(kMaxDepth) + " deep", context_);
    return Dispatch(forward ? WithSetValues(stored, values) : stored, depth + 1);
  }

  Answer System(const xml::Node& root) {
    const std::string id = root.getAttribute("Id").value_or("");
    context_ = "SYSTEM " + id;
    const Values values = SetValues(root);
    if (id != "download") Refuse("Unknown system request '" + id + "'", context_);
    const std::string file = Find(values, "File").value_or("");
    data_ = file;
    const std::optional<fs::path> path = SpoolFile(s_.options_.spool, file);
    std::error_code error;
    const uintmax_t size = path ? fs::file_size(*path, error) : 0;
    const bool servedEmpty = path && !error && size == 0 && s_.options_.serveEmptySpool;
    // A missing File value, a name SpoolFile turns down, an unreadable size and an empty file all
    // give this one answer. With serveEmptySpool, an existing empty file is served instead.
    if ((!path || error || size == 0) && !servedEmpty) return {kFrameFailure, "Empty Spool File"};
    // Checked before reading, so an oversized file is never loaded.
    if (size > s_.options_.maxSpoolFile) {
      return {kFrameFailure, "Spool file too large: " + std::to_string(size) + " bytes, at most " +
                                 std::to_string(s_.options_.maxSpoolFile) + " served"};
    }
    // The file is read straight into the answer: a copy of a large file
    // is only made when it has a "]]>" to split.
    const bool wrapped = !EqualsIgnoreCase(Find(values, "SYSTEM.CDATAWrap").value_or("yes"), "no");
    std::string answer = "<RESPONSE Id=\"" + std::to_string(id_) + "\">" + (wrapped ? "\n<![CDATA[" : "<RESPONSE>");
    // Where the file's bytes begin; the search and the split below start here and leave the header
    // alone.
    const size_t at = answer.size();
    // The 32 spare bytes cover either ending: the longer, two closing RESPONSE tags, takes 22.
    // Without them the last append could reallocate and copy the whole file.
    answer.reserve(at + static_cast<size_t>(size) + 32);
    // The file may have shrunk since its size was taken, so nothing read counts as empty here too.
    if (!AppendFile(answer, *path, size) && !servedEmpty) return {kFrameFailure, "Empty Spool File"};
    if (!wrapped) return Ok(std::move(answer) + "</RESPONSE></RESPONSE>");
    // Split as the system splits every CDATA text, so a "]]>" in the file
    // stays text: a reader joins the sections back to the file's bytes.
    if (answer.find("]]>", at) != std::string::npos) {
      answer = answer.substr(0, at) + toolbase::MUtility::SplitCDATA(std::string_view(answer).substr(at));
    }
    answer += "]]>\n</RESPONSE>";
    return Ok(std::move(answer));
  }

  Answer Gateway(const xml::Node& root, const std::string& type) {
    context_ = type;
    const std::string view = type == "GATEWAY_STATUS" ? "REPORT_STATUS_V" : "REPORT_GROUP_STATUS_V";
    const Values values = SetValues(root);
    const xml::Node cls = Child(root, "CLASS");
    const std::string name = cls ? cls.getAttribute("Name").value_or("") : std::string();
    // The type fixes the view and the request's class is only compared with it. A missing CLASS
    // gives an empty name and stops here, before FILTER and SORT are looked up in it.
    if (name != view) Refuse("The gateway " + type + " serves the class " + view + ", not '" + name + "'", context_);
    const xml::Node filterNode = Child(cls, "FILTER");
    const xml::Node sortNode = Child(cls, "SORT");
    const std::string filter(Trim(filterNode ? filterNode.text() : std::string()));
    const std::string sort(Trim(sortNode ? sortNode.text() : std::string()));
    if (!SortIsPlain(sort)) Refuse("Cannot sort by '" + sort + "'", context_, sort);
    // For example, filter "ID > 5" and sort "ID desc" give "SELECT * FROM REPORT_STATUS_V WHERE ID
    // > 5 ORDER BY ID desc".
    data_ = "SELECT * FROM " + view + (filter.empty() ? "" : " WHERE " + filter) +
            (sort.empty() ? "" : " ORDER BY " + sort);
    // The filter is joined in as SQL text, so a second statement inside it shows up in this count.
    if (sql::SplitStatements(data_).size() != 1) {
      throw DbError(911, VendorText(911, "invalid character"), "one statement per request");
    }
    Outcome out = db_.Execute(data_, values);
    return Ok(answers::Dataset(id_, std::move(out.rows), Separator(values, "|")));
  }

  // Sends the request, without the Remote attributes, to another data server
  // and hands back its answer as it stands.
  Answer Forward(xml::Document& doc, const xml::Node& root) {
    const std::string host = root.getAttribute("RemoteHost").value_or("");
    const std::string portText = root.getAttribute("RemotePort").value_or("");
    context_ = "Remote " + host + ":" + portText;
    if (!s_.options_.forwarding) {
      Refuse("Requests for a remote data server are not forwarded here (the server runs without --allow-forward)",
             context_);
    }
    int port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The number must use up the whole text, so "80x" is refused. port is an int so that 70000 can
    // be read and rejected before the cast to 16 bits.
    if (ec != std::errc() || end != portText.data() + portText.size() || port <= 0 || port > 65535) {
      Refuse("RemotePort '" + portText + "' is not a port number", context_);
    }
    int seconds = 0;
    const std::string timeoutText = root.getAttribute("RemoteTimeout").value_or("0");
    // Read leniently, unlike the port: "15" gives 15000 ms, while text without a leading number
    // leaves seconds at 0 and so selects kRemoteTimeout.
    std::from_chars(timeoutText.data(), timeoutText.data() + timeoutText.size(), seconds);
    const Client::Timeout timeout = seconds > 0 ? Client::Timeout(int64_t{seconds} * 1000) : kRemoteTimeout;

    // Rebuilt without the Remote attributes, or the receiving server would see RemoteHost and try
    // to forward again. It also keeps RemotePassword out of data_, which ERROR answers quote. The
    // children are moved, not copied, which is what ends the while loop.
    xml::Node forwarded = doc.createElement("QUERY");
    const xml::NamedNodeMap attributes = root.attributes();
    for (int32_t i = 0; i < attributes.length(); ++i) {
      const std::string name = attributes.item(i).nodeName();
      if (name.rfind("Remote", 0) != 0) forwarded.setAttribute(name, attributes.item(i).nodeValue());
    }
    while (xml::Node child = root.firstChild()) forwarded.appendChild(child);
    // The old root is still read below for RemoteUser and RemotePassword.
    doc.documentElement(forwarded);
    data_ = doc.xml();
    try {
      Client remote(host, static_cast<uint16_t>(port), timeout, s_.options_.cancelFd);
      if (!remote.Login(root.getAttribute("RemoteUser").value_or(""),
                        root.getAttribute("RemotePassword").value_or(""), timeout)) {
        Refuse("Login Failed at the remote data server " + host + ":" + portText, context_);
      }
      remote.SendRequest(data_);
      Frame frame = remote.ReadFrame(timeout);
      if (frame.type == kFrameCompressed) {
        // Inflated here, so the client receives plain text whichever form the remote server chose.
        std::optional<std::string> text = Inflate(frame.payload);
        if (!text) Refuse("The remote data server's compressed answer is not a zlib stream", context_);
        return Ok(std::move(*text));
      }
      if (frame.type == kFrameFailure) return {kFrameFailure, std::move(frame.payload)};
      // These types are all passed on as kFrameAnswer; only a failure frame keeps its own type.
      if (frame.type == 1 || frame.type == 4 || frame.type == 19) return Ok(std::move(frame.payload));
      Refuse("The remote data server answered with message type " + std::to_string(frame.type), context_);
    } catch (const runtime::ComError& error) {
      // Adds the host and port to the message. Refusals thrown inside the try are not ComErrors
      // and pass by unchanged.
      Refuse("Remote data server " + host + ":" + portText + ": " + error.Description(), context_);
    }
  }

  Session& s_;
  Database& db_;
  int64_t id_;
  bool refuseLogin_;
  // Stands until a handler names the request more closely.
  std::string context_ = "DB";
  // What an ERROR quotes as the request's data: SQL, a spool file name or the forwarded XML.
  std::string data_;
};

// Takes over the database, which must not be null: InTransaction and every Request dereference it.
Session::Session(std::unique_ptr<Database> database, SessionOptions options)
    : db_(std::move(database)), options_(std::move(options)) {}

Session::~Session() = default;

bool Session::InTransaction() const noexcept { return db_->Depth() > 0; }

Answer Session::Handle(std::string_view request, bool refuseLogin) {
  // Raised before anything is parsed, so unreadable and failed requests use up a number as well.
  ++counter_;
  return Request(*this, refuseLogin).Run(request);
}

}  // namespace dataserver
