// The Oracle-style SQL that clients send, made runnable on SQLite. A token
// pass (string literals, quoted names and comments are never touched):
//
//   seq.NEXTVAL, seq.CURRVAL   -> nextval('seq'), currval('seq')
//   pkg.func(                  -> pkg__func(      (registered functions)
//   pkg.CONSTANT               -> its value       (known package constants)
//   SYSDATE                    -> sysdate()
//   LIMIT                      -> "LIMIT"         (a column name, never a clause)
//
// SYSDATE, TO_DATE, TRUNC, NVL, DECODE, DUAL and the dictionary views are
// functions and objects of the database itself (database.hpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dataserver::sql {

enum class TokenKind { Space, Comment, String, QuotedName, Number, Name, Symbol };

struct Token {
  TokenKind kind;
  std::string_view text;
};

// Never fails: an unterminated literal or comment runs to the end of the text
// (SQLite then refuses the statement).
std::vector<Token> Tokenize(std::string_view sql);

struct Rewritten {
  std::string sql;
  bool usesSequences = false;  // reads NEXTVAL, so it writes
  // Each replacement and the text it stands for, so a column named after an
  // expression can be named as the client wrote it.
  std::vector<std::pair<std::string, std::string>> replaced;
};

Rewritten Rewrite(std::string_view sql);

// What the real server refuses though SQLite would run it, so that tests
// catch it: a condition used as a value inside COALESCE or NVL, and ORDER BY
// in a subquery other than a FROM or JOIN's inline view. Empty when neither
// is there.
std::string OracleRefusal(std::string_view sql);

// The first word of the statement in upper case ("SELECT", "BEGIN"), or "".
std::string FirstKeyword(std::string_view sql);

// The statements of a text, split at ";" outside literals, trimmed, empty
// ones left out.
std::vector<std::string> SplitStatements(std::string_view sql);

// The text as a list of expressions separated by top-level commas.
std::vector<std::string> SplitList(std::string_view text);

// A block "BEGIN name( args ); END;": the name as written and the SQL text of
// each argument.
struct Call {
  std::string name;
  std::vector<std::string> arguments;
};

// std::nullopt when the text is not such a block; `problem` then says why.
std::optional<Call> ParseBlock(std::string_view sql, std::string& problem);

// The package function's SQLite name: "EA_CLIENT.F" <-> "EA_CLIENT__F".
std::string PackageFunctionName(std::string_view package, std::string_view function);

// ASCII letters in upper case, other bytes as they are (names compare so).
std::string Upper(std::string_view text);

// An identifier that needs no quoting: a letter, then letters, digits, _ $ #.
bool IsPlainName(std::string_view name);

}  // namespace dataserver::sql
