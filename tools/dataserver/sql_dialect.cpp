#include "dataserver/sql_dialect.hpp"

#include <array>
#include <utility>

namespace dataserver::sql {

namespace {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Package constants that clients name in SQL.
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> kConstants{{
    {"SCHED_GENERAL.SC_CANCELED", "7"},
}};

// Length of the quoted run starting at `text[0]` (the quote), doubled quotes
// included; the whole rest when it never closes.
size_t QuotedLength(std::string_view text, char quote) {
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != quote) continue;
    if (i + 1 < text.size() && text[i + 1] == quote) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return text.size();
}

Token NextToken(std::string_view text) {
  const char c = text[0];
  size_t n = 1;
  if (IsSpace(c)) {
    while (n < text.size() && IsSpace(text[n])) ++n;
    return {TokenKind::Space, text.substr(0, n)};
  }
  if (c == '-' && text.size() > 1 && text[1] == '-') {
    n = text.find('\n');
    return {TokenKind::Comment, text.substr(0, n == std::string_view::npos ? text.size() : n)};
  }
  if (c == '/' && text.size() > 1 && text[1] == '*') {
    n = text.find("*/", 2);
    return {TokenKind::Comment, text.substr(0, n == std::string_view::npos ? text.size() : n + 2)};
  }
  if (c == '\'') return {TokenKind::String, text.substr(0, QuotedLength(text, '\''))};
  if (c == '"') return {TokenKind::QuotedName, text.substr(0, QuotedLength(text, '"'))};
  if (IsDigit(c) || (c == '.' && text.size() > 1 && IsDigit(text[1]))) {
    while (n < text.size() && (IsDigit(text[n]) || text[n] == '.')) ++n;
    return {TokenKind::Number, text.substr(0, n)};
  }
  if (IsNameStart(c) || static_cast<unsigned char>(c) >= 0x80) {
    while (n < text.size() && (IsNameChar(text[n]) || static_cast<unsigned char>(text[n]) >= 0x80)) ++n;
    return {TokenKind::Name, text.substr(0, n)};
  }
  return {TokenKind::Symbol, text.substr(0, 1)};
}

bool Significant(const Token& token) { return token.kind != TokenKind::Space && token.kind != TokenKind::Comment; }

bool IsSymbol(const Token* token, char c) {
  return token != nullptr && token->kind == TokenKind::Symbol && token->text[0] == c;
}

bool IsName(const Token* token) { return token != nullptr && token->kind == TokenKind::Name; }

bool IsWord(const Token* token, std::string_view word) { return IsName(token) && Upper(token->text) == word; }

// The significant tokens of a text, for the parsers below.
std::vector<Token> SignificantTokens(std::string_view text) {
  std::vector<Token> out;
  for (const Token& token : Tokenize(text)) {
    if (Significant(token)) out.push_back(token);
  }
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::vector<Token> Tokenize(std::string_view sql) {
  std::vector<Token> tokens;
  while (!sql.empty()) {
    Token token = NextToken(sql);
    sql.remove_prefix(token.text.size());
    tokens.push_back(token);
  }
  return tokens;
}

std::string PackageFunctionName(std::string_view package, std::string_view function) {
  return std::string(package) + "__" + std::string(function);
}

bool IsPlainName(std::string_view name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  for (char c : name) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

Rewritten Rewrite(std::string_view sql) {
  const std::vector<Token> tokens = Tokenize(sql);
  // Positions of the significant tokens, to look around a name.
  std::vector<size_t> sig;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (Significant(tokens[i])) sig.push_back(i);
  }
  auto at = [&](size_t k) -> const Token* { return k < sig.size() ? &tokens[sig[k]] : nullptr; };

  Rewritten out;
  size_t next = 0;  // first token not yet copied
  for (size_t k = 0; k < sig.size(); ++k) {
    const Token& token = tokens[sig[k]];
    if (token.kind != TokenKind::Name) continue;
    const Token* before = k > 0 ? at(k - 1) : nullptr;
    if (IsSymbol(before, ':')) continue;  // a bind variable's name
    const bool qualified = IsSymbol(at(k + 1), '.') && IsName(at(k + 2)) && !IsSymbol(before, '.');
    const std::string upper = Upper(token.text);
    std::string replacement;
    size_t last = k;  // last significant token replaced
    if (qualified) {
      const std::string member = Upper(at(k + 2)->text);
      const std::string full = upper + "." + member;
      if (member == "NEXTVAL" || member == "CURRVAL") {
        replacement = (member == "NEXTVAL" ? "nextval('" : "currval('") + upper + "')";
        out.usesSequences = out.usesSequences || member == "NEXTVAL";
        last = k + 2;
      } else if (IsSymbol(at(k + 3), '(')) {
        replacement = PackageFunctionName(token.text, at(k + 2)->text);
        last = k + 2;
      } else {
        for (const auto& [name, value] : kConstants) {
          if (name == full) {
            replacement = value;
            last = k + 2;
          }
        }
      }
    } else if (upper == "SYSDATE" && !IsSymbol(before, '.') && !IsSymbol(at(k + 1), '(')) {
      replacement = "sysdate()";
    } else if (upper == "LIMIT") {
      replacement = "\"LIMIT\"";
    }
    if (replacement.empty()) continue;
    for (; next < sig[k]; ++next) out.sql.append(tokens[next].text);
    out.sql += replacement;
    std::string original;
    for (size_t i = sig[k]; i <= sig[last]; ++i) original.append(tokens[i].text);
    out.replaced.emplace_back(replacement, std::move(original));
    next = sig[last] + 1;
    k = last;
  }
  for (; next < tokens.size(); ++next) out.sql.append(tokens[next].text);
  return out;
}

std::string OracleRefusal(std::string_view sql) {
  const std::vector<Token> all = Tokenize(sql);
  std::vector<Token> tokens;
  for (const Token& token : all) {
    if (Significant(token)) tokens.push_back(token);
  }
  enum class Frame { Group, Call, ValueCall, Query, View, Case };
  std::vector<Frame> frames;
  const auto inValueCall = [&] {
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
      if (*frame != Frame::Group) return *frame == Frame::ValueCall;
    }
    return false;
  };
  const auto next = [&](size_t k) { return k + 1 < tokens.size() ? &tokens[k + 1] : nullptr; };
  static const char* const kConditionWords[] = {"AND", "OR", "NOT", "LIKE", "IN", "IS", "BETWEEN", "EXISTS"};
  for (size_t k = 0; k < tokens.size(); ++k) {
    const Token& token = tokens[k];
    const Token* before = k > 0 ? &tokens[k - 1] : nullptr;
    if (IsSymbol(&token, '(')) {
      if (IsWord(next(k), "SELECT") || IsWord(next(k), "WITH")) {
        frames.push_back(IsWord(before, "FROM") || IsWord(before, "JOIN") ? Frame::View : Frame::Query);
      } else if (IsWord(before, "COALESCE") || IsWord(before, "NVL")) {
        frames.push_back(Frame::ValueCall);
      } else {
        frames.push_back(IsName(before) ? Frame::Call : Frame::Group);
      }
    } else if (IsSymbol(&token, ')')) {
      if (!frames.empty()) frames.pop_back();
    } else if (IsWord(&token, "CASE")) {
      frames.push_back(Frame::Case);
    } else if (IsWord(&token, "END")) {
      if (!frames.empty() && frames.back() == Frame::Case) frames.pop_back();
    } else if (IsWord(&token, "ORDER") && IsWord(next(k), "BY")) {
      if (!frames.empty() && frames.back() == Frame::Query) return "ORDER BY inside a subquery that gives a value";
    } else if (inValueCall()) {
      bool condition = IsSymbol(&token, '=') || IsSymbol(&token, '<') || IsSymbol(&token, '>') ||
                       IsSymbol(&token, '!');
      for (const char* word : kConditionWords) condition = condition || IsWord(&token, word);
      if (condition) return "a condition used as a value inside COALESCE or NVL";
    }
  }
  return {};
}

std::string FirstKeyword(std::string_view sql) {
  for (const Token& token : Tokenize(sql)) {
    if (!Significant(token)) continue;
    return token.kind == TokenKind::Name ? Upper(token.text) : std::string();
  }
  return {};
}

std::vector<std::string> SplitStatements(std::string_view sql) {
  std::vector<std::string> statements;
  std::string current;
  auto flush = [&] {
    std::string_view trimmed = Trim(current);
    if (!trimmed.empty()) statements.emplace_back(trimmed);
    current.clear();
  };
  for (const Token& token : Tokenize(sql)) {
    if (token.kind == TokenKind::Symbol && token.text[0] == ';') {
      flush();
      continue;
    }
    current.append(token.text);
  }
  flush();
  return statements;
}

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> items;
  std::string current;
  int depth = 0;
  for (const Token& token : Tokenize(text)) {
    if (token.kind == TokenKind::Symbol) {
      const char c = token.text[0];
      if (c == '(') ++depth;
      if (c == ')') --depth;
      if (c == ',' && depth == 0) {
        items.emplace_back(Trim(current));
        current.clear();
        continue;
      }
    }
    current.append(token.text);
  }
  if (!items.empty() || !Trim(current).empty()) items.emplace_back(Trim(current));
  return items;
}

std::optional<Call> ParseBlock(std::string_view sql, std::string& problem) {
  const std::vector<Token> tokens = SignificantTokens(sql);
  const Token* end = nullptr;
  auto at = [&](size_t k) -> const Token* { return k < tokens.size() ? &tokens[k] : end; };
  size_t k = 0;
  if (!IsWord(at(k++), "BEGIN")) {
    problem = "a block starts with BEGIN";
    return std::nullopt;
  }
  Call call;
  if (!IsName(at(k))) {
    problem = "BEGIN is not followed by the name of a procedure";
    return std::nullopt;
  }
  call.name = std::string(at(k++)->text);
  if (IsSymbol(at(k), '.') && IsName(at(k + 1))) {
    call.name += "." + std::string(at(k + 1)->text);
    k += 2;
  }
  if (IsSymbol(at(k), '(')) {
    // The arguments are the text between the parentheses, cut at top-level
    // commas; literals keep their commas and parentheses.
    const char* open = at(k)->text.data();
    int depth = 0;
    size_t close = k;
    for (; close < tokens.size(); ++close) {
      if (IsSymbol(&tokens[close], '(')) ++depth;
      if (IsSymbol(&tokens[close], ')') && --depth == 0) break;
    }
    if (close == tokens.size()) {
      problem = "the argument list of " + call.name + " is not closed";
      return std::nullopt;
    }
    std::string_view inner(open + 1, static_cast<size_t>(tokens[close].text.data() - open - 1));
    call.arguments = SplitList(inner);
    for (const std::string& argument : call.arguments) {
      if (argument.empty()) {
        problem = "an argument of " + call.name + " is missing";
        return std::nullopt;
      }
    }
    k = close + 1;
  }
  if (!IsSymbol(at(k++), ';') || !IsWord(at(k++), "END")) {
    problem = "the call of " + call.name + " must be followed by \"; END;\"";
    return std::nullopt;
  }
  if (IsSymbol(at(k), ';')) ++k;
  if (k != tokens.size()) {
    problem = "text after END";
    return std::nullopt;
  }
  return call;
}

}  // namespace dataserver::sql
