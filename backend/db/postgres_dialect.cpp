/*
 * Rewrites SQL text in one pass from left to right. The scan copies quoted stretches itself and
 * hands each other position to a small callback, which appends its output and returns the index to
 * go on from. That index must lie beyond the one it was given, or the scan would not end.
 */
#include "backend/db/postgres_dialect.h"

#include <cctype>

namespace calvora::db {

namespace {

constexpr std::string_view kSqliteInteger = "INTEGER";
constexpr std::string_view kPostgresInteger = "BIGINT";

bool word_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Calls copy(begin, end) for each stretch outside quotes and keeps quoted
// stretches ('text', "identifier", $$body$$) as they are.
template <class Rewrite>
std::string rewrite_unquoted(std::string_view sql, Rewrite rewrite) {
  std::string out;
  out.reserve(sql.size() + 16);
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    // A doubled quote needs no case of its own: 'it''s' is copied as two adjacent stretches, 'it'
    // and 's'. An unclosed quote takes the rest of the text.
    if (c == '\'' || c == '"') {
      const auto end = sql.find(c, i + 1);
      const auto stop = end == std::string_view::npos ? sql.size() : end + 1;
      out.append(sql.substr(i, stop - i));
      i = stop;
      continue;
    }
    if (c == '$' && i + 1 < sql.size() && sql[i + 1] == '$') {
      const auto end = sql.find("$$", i + 2);
      const auto stop = end == std::string_view::npos ? sql.size() : end + 2;
      // A function body is itself SQL: its types follow the same rule.
      out.append("$$");
      out.append(rewrite_unquoted(sql.substr(i + 2, (end == std::string_view::npos ? sql.size() : end) - i - 2),
                                  rewrite));
      if (end != std::string_view::npos) out.append("$$");
      i = stop;
      continue;
    }
    i = rewrite(sql, i, out);
  }
  return out;
}

}  // namespace

std::string postgres_parameters(std::string_view sql) {
  return rewrite_unquoted(sql, [](std::string_view text, std::size_t i, std::string& out) {
    // Only the mark is swapped; the digits follow as ordinary characters, so "?12" gives "$12". A
    // "?" with no digit after it stays.
    if (text[i] == '?' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      out.push_back('$');
    } else {
      out.push_back(text[i]);
    }
    return i + 1;
  });
}

std::string postgres_script(std::string_view sql) {
  return rewrite_unquoted(sql, [](std::string_view text, std::size_t i, std::string& out) {
    // Both neighbours are checked in the source text, so MY_INTEGER and INTEGERS stay as they are.
    // The match is case-sensitive.
    const bool starts_word = i == 0 || !word_character(text[i - 1]);
    if (starts_word && text.substr(i).starts_with(kSqliteInteger)) {
      const auto after = i + kSqliteInteger.size();
      if (after == text.size() || !word_character(text[after])) {
        out.append(kPostgresInteger);
        return after;
      }
    }
    out.push_back(text[i]);
    return i + 1;
  });
}

}  // namespace calvora::db
