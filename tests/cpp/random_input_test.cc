// Random token soups in every place an item can hold them: whatever comes,
// the attribute returns an item or one error, never a fault, a crash or a
// hang. The seed is fixed, so a failure reproduces.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "entry.h"
#include "test_util.h"

namespace boxspring {
namespace {

constexpr const char* kWords[] = {
    "async", "fn",    "f",      "(",       ")",       "{",      "}",           "[",
    "]",     "<",     ">",      "&",       "'a",      "mut",    "self",        ":",
    "::",    ",",     ";",      "->",      "x",       "u8",     "T",           "where",
    "pub",   "const", "unsafe", "extern",  "\"C\"",   "...",    "..",          "=",
    "+",     "?",     "Sync",   "Send",    "dyn",     "impl",   "for",         "|",
    "||",    "if",    "else",   "match",   "=>",      "let",    "1",           "1.0",
    "'c'",   "#",     "!",      "_",       "as",      "move",   ".",           "await",
    "Box",   "*",     "-",      "loop",    "while",   "break",  "return",      "struct",
    "enum",  "trait", "type",   "use",     "mod",     "static", "macro_rules", "$",
    "@",     "ref",   "in",     "'_",      "'static", "Self",   "crate",       "super",
    "yield", "try",   "union",  "default", "auto",    "safe",   "r#type",      "b\"x\"",
    "%"};

constexpr const char* kPrefixes[] = {"async fn f(",        "async fn f() { ",
                                     "async fn f<",        "async fn f() -> ",
                                     "pub async fn f(x: ", "async fn f() where "};

// Random words after a prefix, with delimiters kept balanced so that the
// text lexes and the parser, not the lexer, meets the mess.
std::string soup(std::mt19937& rng, const char* prefix) {
  std::string text = prefix;
  int len = static_cast<int>(rng() % 40);
  for (int i = 0; i < len; ++i) {
    text += kWords[rng() % std::size(kWords)];
    text += ' ';
  }
  std::string out, closers;
  for (char c : text) {
    if (c == '(' || c == '[' || c == '{') closers.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
    if (c == ')' || c == ']' || c == '}') {
      if (closers.empty() || closers.back() != c) continue;
      closers.pop_back();
    }
    out += c;
  }
  out.append(closers.rbegin(), closers.rend());
  return out;
}

TEST(RandomInput, NeverFaults) {
  std::mt19937 rng(20261220);
  for (int i = 0; i < 20000; ++i) {
    std::string item = soup(rng, kPrefixes[i % std::size(kPrefixes)]);
    std::string args = soup(rng, "");
    testing::Snippet s;
    Result<TokenRange> item_range = lex(item, s.store, s.map);
    Result<TokenRange> args_range = lex(args, s.store, s.map);
    ASSERT_TRUE(item_range.ok() && args_range.ok()) << item << " / " << args;
    Expansion e = expand_attribute(s.store, *item_range, *args_range);
    ASSERT_NE(e.error.has_value(), !e.tokens.empty()) << item;
  }
}

}  // namespace
}  // namespace boxspring
