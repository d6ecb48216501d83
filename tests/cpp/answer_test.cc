// The bridge's conversion of an answer: whole input groups collapse into one
// reference, and an answer that is not whole trees of the store (which no
// printer should make) is refused as a fault, never read past its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "answer.h"
#include "syntax/token.h"

namespace boxspring {
namespace {

// The input `f ( x )` as the bridge would load it, its own origin each, and
// a created `[` `]` pair after it.
struct Store {
  TokenStore store;
  Loaded loaded;
  TokenId f, open, x, close, created_open, created_close;

  Store() {
    f = store.add_ident("f", 1);
    open = store.open_group(Delimiter::Parenthesis, 2, 3, 4);
    x = store.add_ident("x", 5);
    close = store.close_group(open);
    for (TokenId t = f; t < store.end(); t = t + 1) store[t].origin = t;
    loaded.item_end = loaded.args_end = store.end();
    created_open = store.open_group(Delimiter::Bracket, 0, 0, 0);
    created_close = store.close_group(created_open);
  }
};

Converted convert(const Store& s, const std::vector<PrintedToken>& tokens, Owner& out) {
  Printed printed;
  for (const PrintedToken& t : tokens) printed.push_back(t);
  return convert_answer(s.store, s.loaded, printed, out);
}

TEST(Answer, WholeGroupsCollapse) {
  Store s;
  Owner out;
  ASSERT_EQ(convert(s,
                    {{s.f, Spacing::Alone},
                     {s.open, Spacing::Alone},
                     {s.x, Spacing::Alone},
                     {s.close, Spacing::Alone}},
                    out),
            Converted::Done);
  ASSERT_EQ(out.tokens.size(), 2u);
  EXPECT_EQ(out.tokens[0].kind, BS_INPUT_TREE);
  EXPECT_EQ(out.tokens[1].kind, BS_INPUT_TREE);
  EXPECT_EQ(out.tokens[1].span, s.open.index);
}

TEST(Answer, MalformedAnswersAreFaults) {
  Store s;
  const TokenId beyond{s.store.end().index + 5};
  struct Case {
    const char* what;
    std::vector<PrintedToken> tokens;
  };
  const Case cases[] = {
      {"a close with no open", {{s.x, Spacing::Alone}, {s.close, Spacing::Alone}}},
      {"a close first", {{s.created_close, Spacing::Alone}}},
      {"an open never closed", {{s.open, Spacing::Alone}, {s.x, Spacing::Alone}}},
      {"a created open never closed", {{s.created_open, Spacing::Alone}}},
      {"closes in the wrong order",
       {{s.open, Spacing::Alone},
        {s.created_open, Spacing::Alone},
        {s.close, Spacing::Alone},
        {s.created_close, Spacing::Alone}}},
      {"a token beyond the store", {{beyond, Spacing::Alone}}},
      {"kNoToken", {{kNoToken, Spacing::Alone}}},
      {"a whole tree that is no group", {{s.f, Spacing::Alone, true}}},
      {"a whole tree that is not the input's", {{s.created_open, Spacing::Alone, true}}},
  };
  for (const Case& c : cases) {
    Owner out;
    EXPECT_EQ(convert(s, c.tokens, out), Converted::Malformed) << c.what;
  }
  // A token claiming an origin outside the input.
  TokenId stray = s.store.add_ident("y", 6);
  s.store[stray].origin = beyond;
  Owner out;
  EXPECT_EQ(convert(s, {{stray, Spacing::Alone}}, out), Converted::Malformed);
}

}  // namespace
}  // namespace boxspring
