// The command-line tool's text rendering: the text it writes for a token
// stream lexes back to the same tokens with the same spacing. Each row is a
// stream that once read back as something else.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "render.h"
#include "test_util.h"

namespace boxspring {
namespace {

// Tokens with `~` after a joint character, the form the rows compare.
std::string spaced(const TokenStore& store, TokenRange range) {
  Printed all;
  for (TokenId id = range.begin; id < range.end; ++id) all.push_back({id, store[id].spacing});
  std::string out;
  for (const PrintedToken& p : all) {
    out += testing::tokens_text(store, {p});
    if (store[p.id].kind == TokenKind::Punct && p.spacing == Spacing::Joint) out += '~';
    out += ' ';
  }
  return out;
}

TEST(Render, TextLexesBackToTheSameTokens) {
  constexpr std::string_view kRows[] = {
      "m! { a;$ }",                    // a joint `;` stays joined: no line break after it
      "m!(3 . + 2);",                  // `3.+` would read as the number `3.`
      "m!(3 . . x);",                  // `3. .` likewise
      "m!(1 .5 .x 2 . y);",            // `1.5`, but `2.y` is a field
      "m!(0xff .0 0b1 . + 0o7 . x);",  // `0xff.0` would be a hex float
      "m!(0 .. 1 ..= 2);",             // a range after digits stays a range
      "fn f() { x.0 .1; t.0.0; }",
  };
  for (std::string_view row : kRows) {
    auto in = testing::lex_snippet(row);
    std::vector<tool::RenderItem> items;
    for (TokenId id = in->range.begin; id < in->range.end; ++id)
      items.push_back({&in->store, id, in->store[id].spacing});
    std::string text = tool::render(items);
    auto back = testing::lex_snippet(text);
    EXPECT_EQ(spaced(back->store, back->range), spaced(in->store, in->range))
        << row << "\nrendered as\n"
        << text;
  }
}

}  // namespace
}  // namespace boxspring
