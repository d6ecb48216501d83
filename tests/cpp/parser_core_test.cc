// The read-position rules every parse step relies on, over hand-built token
// streams (the lexer cannot make invisible groups): looking through
// invisible groups, failed reads that do not move, where errors land, and
// left-over tokens.
#include <gtest/gtest.h>

#include <string>

#include "bridge.h"
#include "syntax/compile_error.h"
#include "syntax/parser.h"
#include "test_util.h"

namespace boxspring {
namespace {

// Builds a stream where every token's span is its own index + 1, so a span
// names the token it belongs to.
class Stream {
 public:
  Stream& ident(std::string_view name) { return add(store.add_ident(name, next_span())); }
  Stream& punct(char c, Spacing s = Spacing::Alone) {
    return add(store.add_punct(c, s, next_span()));
  }
  Stream& open(Delimiter d) {
    SpanId open_span = next_span();
    opens_.push_back(store.open_group(d, open_span, open_span + 1000, open_span + 2000));
    return *this;
  }
  Stream& close() {
    store.close_group(opens_.back());
    opens_.pop_back();
    return *this;
  }
  TokenRange range() const { return {0, store.size(), kCallSite}; }

  TokenStore store;
  Tree tree;

 private:
  SpanId next_span() { return store.size() + 1; }
  Stream& add(TokenId) { return *this; }
  std::vector<TokenId> opens_;
};

TEST(ParserCore, InvisibleGroupsAreLookedThroughForSingleTokens) {
  Stream s;
  s.open(Delimiter::None).punct('?').close().open(Delimiter::None).ident("Send").close();
  Parser p(s.store, s.tree, s.range());
  EXPECT_TRUE(p.peek_punct("?"));
  EXPECT_TRUE(p.eat_punct("?"));
  EXPECT_TRUE(p.peek_keyword("Send"));
  EXPECT_TRUE(p.eat_keyword("Send"));
  EXPECT_TRUE(p.at_end());
  EXPECT_TRUE(check_leftovers(p).ok());
}

// Identifier tokens carry their word's number, and the parser looks words
// up by it alone: every listed word must find its own number, and names that
// only resemble one (a letter more or less, another case) none.
TEST(ParserCore, EveryListedWordFindsItsNumber) {
  for (size_t i = 1; i < keyword::detail::kCount; ++i)
    EXPECT_EQ(keyword::index(keyword::spelling(static_cast<uint8_t>(i))), i)
        << keyword::spelling(static_cast<uint8_t>(i));
  for (std::string_view name : {"", "f", "Fn", "fnn", "selff", "elf", "SELF", "unions", "macro_",
                                "macro_rule", "abstrac", "x", "life0", "boxspring"})
    EXPECT_EQ(keyword::index(name), 0) << name;
  Stream s;
  s.ident("fn").ident("Send");
  s.store.add_ident("fn", kCallSite, /*raw=*/true);
  EXPECT_TRUE(s.store.is_keyword(TokenId{0}, "fn"));
  EXPECT_FALSE(s.store.is_keyword(TokenId{0}, "for"));
  EXPECT_TRUE(s.store.is_keyword(TokenId{1}, "Send")) << "a word outside the list, by its text";
  EXPECT_FALSE(s.store.is_keyword(TokenId{1}, "Sync"));
  EXPECT_FALSE(s.store.is_keyword(TokenId{2}, "fn")) << "`r#fn` is no keyword";
}

TEST(ParserCore, FailedReadsLeaveThePosition) {
  Stream s;
  s.ident("a").punct('-', Spacing::Alone).punct('>');
  Parser p(s.store, s.tree, s.range());
  EXPECT_FALSE(p.eat_keyword("b"));
  EXPECT_FALSE(p.eat_punct("->")) << "`-` standing alone is not the start of `->`";
  Status st = p.expect_punct(";");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message, "expected `;`");
  EXPECT_EQ(st.error().span, 1u) << "at `a`, which is still next";
}

TEST(ParserCore, ErrorsAtTheEndTakeThePrefixAndTheEndSpan) {
  Stream s;
  s.open(Delimiter::Parenthesis).ident("x").close();
  Parser p(s.store, s.tree, s.range());
  ASSERT_TRUE(p.enter_group(Delimiter::Parenthesis).ok());
  p.bump();
  CompileError inside = p.error_here("expected `:`");
  EXPECT_EQ(inside.message, "unexpected end of input, expected `:`");
  EXPECT_EQ(inside.span, 1001u) << "the closing parenthesis";
  p.exit_group();
  CompileError outside = p.error_here("expected `fn`");
  EXPECT_EQ(outside.message, "unexpected end of input, expected `fn`");
  EXPECT_EQ(outside.span, kCallSite);
  // A group at the read position: the error goes on its opening delimiter.
  Stream g;
  g.open(Delimiter::Bracket).close();
  Parser q(g.store, g.tree, g.range());
  EXPECT_EQ(q.error_here("expected `Sync`").span, 1u);
}

TEST(ParserCore, LeftOverTokens) {
  struct Case {
    const char* name;
    std::function<void(Stream&)> build;
    std::string expected;  // "MESSAGE @SPAN" or "ok"
  };
  // Each stream is read by entering its first group, reading one token and
  // leaving, then stopping.
  const Case cases[] = {
      {"rest of a parenthesis",
       [](Stream& s) { s.open(Delimiter::Parenthesis).ident("a").ident("b").close(); },
       "unexpected token, expected `)` @3"},
      {"rest of braces", [](Stream& s) { s.open(Delimiter::Brace).ident("a").ident("b").close(); },
       "unexpected token, expected `}` @3"},
      {"rest of brackets",
       [](Stream& s) { s.open(Delimiter::Bracket).ident("a").ident("b").close(); },
       "unexpected token, expected `]` @3"},
      {"a left-over group is reported with its whole span",
       [](Stream& s) {
         s.open(Delimiter::Parenthesis).ident("a").open(Delimiter::Bracket).close().close();
       },
       "unexpected token, expected `)` @2003"},
      {"an empty invisible group is passed over",
       [](Stream& s) {
         s.open(Delimiter::Parenthesis).ident("a").open(Delimiter::None).close().close();
       },
       "ok"},
      {"an invisible group is looked into",
       [](Stream& s) {
         s.open(Delimiter::Parenthesis).ident("a").open(Delimiter::None).ident("b").close().close();
       },
       "unexpected token, expected `)` @4"},
      {"inside an invisible group",
       [](Stream& s) { s.open(Delimiter::None).ident("a").ident("b").close(); },
       "unexpected token @3"},
      {"after the last group, at top level",
       [](Stream& s) { s.open(Delimiter::Parenthesis).ident("a").close().ident("c"); },
       "unexpected token @4"},
  };
  for (const Case& c : cases) {
    Stream s;
    c.build(s);
    Parser p(s.store, s.tree, s.range());
    Delimiter d = s.store[TokenId{0}].delim;
    if (d == Delimiter::None)
      p.enter_none_group();
    else
      ASSERT_TRUE(p.enter_group(d).ok());
    p.bump();
    p.exit_group();
    Status st = check_leftovers(p);
    std::string got =
        st.ok() ? "ok" : std::string(st.error().message) + " @" + std::to_string(st.error().span);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(ParserCore, OnlyTheFirstGroupLeftCounts) {
  Stream s;
  s.open(Delimiter::Bracket).ident("a").ident("b").close();
  s.open(Delimiter::Parenthesis).ident("c").ident("d").close();
  Parser p(s.store, s.tree, s.range());
  for (Delimiter d : {Delimiter::Bracket, Delimiter::Parenthesis}) {
    ASSERT_TRUE(p.enter_group(d).ok());
    p.bump();
    p.exit_group();
  }
  Status st = check_leftovers(p);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message, "unexpected token, expected `]`");
}

TEST(ParserCore, RestoreUndoesASpeculativeParse) {
  Stream s;
  s.open(Delimiter::Parenthesis).ident("a").ident("b").close().ident("c");
  Parser p(s.store, s.tree, s.range());
  Parser::Snapshot snap = p.save();
  auto m = p.start(NodeKind::TypeParen);
  ASSERT_TRUE(p.enter_group(Delimiter::Parenthesis).ok());
  p.bump();
  p.exit_group();  // records a left-over `b`
  p.finish(m);
  EXPECT_TRUE(p.has_leftover());
  p.restore(snap);
  EXPECT_FALSE(p.has_leftover());
  EXPECT_TRUE(p.top_pieces().empty());
  EXPECT_EQ(s.tree.node_count(), 0u);
  EXPECT_TRUE(p.peek_group(Delimiter::Parenthesis));
}

TEST(ParserCore, CompileErrorTokens) {
  TokenStore store;
  Printed out;
  append_compile_error(store, CompileError{"bad \"thing\"", 7}, out);
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(testing::tokens_text(store, out), R"(:: core :: compile_error ! { "bad "thing"" })");
  const Spacing expected[] = {Spacing::Joint, Spacing::Alone, Spacing::Alone, Spacing::Joint,
                              Spacing::Alone, Spacing::Alone, Spacing::Alone};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i].spacing, expected[i]) << i;
  for (const PrintedToken& t : out) EXPECT_EQ(store[t.id].span, 7u);
  EXPECT_EQ(store[out[7].id].group_span, 7u);
  EXPECT_TRUE(store.is_created_string(out[8].id));
  EXPECT_EQ(store.text(out[8].id), "bad \"thing\"");
}

// The C entry: unchanged input trees come back as references, and a broken
// token array is a fault, never a crash.
TEST(ParserCore, BridgeReusesUnchangedTreesAndRejectsBrokenInput) {
  std::string text = "asyncfnfx";
  auto tok = [](uint8_t kind, uint32_t off, uint32_t len, uint32_t span) {
    BsToken t{};
    t.kind = kind;
    t.text_offset = off;
    t.text_len = len;
    t.span = span;
    t.group_span = span;
    return t;
  };
  // async fn f() { x }
  std::vector<BsToken> in = {tok(BS_IDENT, 0, 5, 1),       tok(BS_IDENT, 5, 2, 2),
                             tok(BS_IDENT, 7, 1, 3),       tok(BS_GROUP_OPEN, 0, 0, 4),
                             tok(BS_GROUP_CLOSE, 0, 0, 5), tok(BS_GROUP_OPEN, 0, 0, 6),
                             tok(BS_IDENT, 8, 1, 7),       tok(BS_GROUP_CLOSE, 0, 0, 8)};
  in[5].delim = BS_BRACE;
  in[7].delim = BS_BRACE;
  BsOutput out{};
  boxspring_expand(in.data(), sizeof(BsToken), in.size(), 0, text.data(), text.size(), &out);
  ASSERT_EQ(out.status, 0);
  bool body_reused = false;
  for (size_t i = 0; i < out.len; ++i)
    body_reused |= out.tokens[i].kind == BS_INPUT_TREE && out.tokens[i].span == 5;
  EXPECT_TRUE(body_reused) << "the body `{ x }` passes through as the input group";
  boxspring_free(&out);

  std::vector<BsToken> broken = {tok(BS_GROUP_CLOSE, 0, 0, 1), tok(BS_IDENT, 0, 99, 2)};
  boxspring_expand(broken.data(), sizeof(BsToken), broken.size(), 0, text.data(), text.size(),
                   &out);
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(std::string(out.text, out.text_len), "malformed token input");
  boxspring_free(&out);
}

// The bridge's input form of a lexed snippet, every token its own span: its
// index + 1, times 4 plus 1, as the bridge's handles are never a multiple of
// 4.
struct BridgeInput {
  std::vector<BsToken> tokens;
  std::string text;
};

BridgeInput bridge_input(const testing::Snippet& s) {
  BridgeInput in;
  for (TokenId i = s.range.begin; i < s.range.end; ++i) {
    const Token& t = s.store[i];
    BsToken b{};
    b.span = (i.index + 1) * 4 + 1;
    b.group_span = b.span;
    b.spacing = t.spacing == Spacing::Joint ? BS_JOINT : BS_ALONE;
    b.delim = static_cast<uint8_t>(t.delim);
    b.ch = static_cast<unsigned char>(t.ch);
    b.raw = t.raw;
    b.text_offset = static_cast<uint32_t>(in.text.size());
    b.text_len = t.len;
    in.text.append(s.store.text(t));
    constexpr uint8_t kinds[] = {BS_IDENT, BS_PUNCT, BS_LITERAL, BS_GROUP_OPEN, BS_GROUP_CLOSE};
    b.kind = kinds[static_cast<int>(t.kind)];
    in.tokens.push_back(b);
  }
  return in;
}

// One entry of the answer: its kind, and the input token it reuses or the
// text it carries.
std::vector<std::string> entries(const BsOutput& out) {
  std::vector<std::string> list;
  for (size_t i = 0; i < out.len; ++i) {
    const BsToken& b = out.tokens[i];
    switch (b.kind) {
      case BS_INPUT_TREE: list.push_back("input " + std::to_string(b.span)); break;
      case BS_GROUP_OPEN: list.push_back("open"); break;
      case BS_GROUP_CLOSE: list.push_back("close"); break;
      case BS_PUNCT: list.push_back(std::string(1, static_cast<char>(b.ch))); break;
      default: list.push_back(std::string(out.text + b.text_offset, b.text_len)); break;
    }
  }
  return list;
}

// A body whose operators a printer would re-space (`>>`, `::<`, `&&`, `->`)
// still goes back as the input's own group: input tokens keep their spacing.
TEST(ParserCore, BridgeReturnsAnUntouchedBodyAsTheInputGroup) {
  auto s = testing::lex_snippet(
      "async fn f() { let v: Vec<Vec<u8>> = x::<u8>(|a| -> u8 { a }); v && w >>= 1 }");
  BridgeInput in = bridge_input(*s);
  uint32_t body = 5;  // async fn f ( ) {
  ASSERT_EQ(in.tokens[body].kind, BS_GROUP_OPEN);
  BsOutput out{};
  boxspring_expand(in.tokens.data(), sizeof(BsToken), in.tokens.size(), 0, in.text.data(),
                   in.text.size(), &out);
  ASSERT_EQ(out.status, 0);
  // `fn f ( ) -> ::core::pin::Pin<...> { Box::pin(async move BODY) }`: the
  // body is one entry, and nothing of it is rebuilt.
  std::vector<uint32_t> reused;
  for (size_t i = 0; i < out.len; ++i)
    if (out.tokens[i].kind == BS_INPUT_TREE) reused.push_back(out.tokens[i].span);
  EXPECT_EQ(reused, (std::vector<uint32_t>{1, 2, 3, body}));
  boxspring_free(&out);
}

// A group that changes part way comes back opened anew, with the input
// trees before the change and after it as references, in order.
TEST(ParserCore, BridgeRebuildsAChangedGroupAroundItsUnchangedTrees) {
  auto s = testing::lex_snippet("async fn f(x: &u8, y: u8) {}");
  BridgeInput in = bridge_input(*s);
  BsOutput out{};
  boxspring_expand(in.tokens.data(), sizeof(BsToken), in.tokens.size(), 0, in.text.data(),
                   in.text.size(), &out);
  ASSERT_EQ(out.status, 0);
  std::vector<std::string> all = entries(out);
  ASSERT_GE(all.size(), 21u);
  // fn(1) f(2) <'life0, 'boxspring> ( x(4) :(5) &(6) 'life0 u8(7) ,(8) y(9) :(10) u8(11) )
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 21),
            (std::vector<std::string>{
                "input 1",   "input 2", "<",       "'",       "life0",    ",",        "'",
                "boxspring", ">",       "open",    "input 4", "input 5",  "input 6",  "'",
                "life0",     "input 7", "input 8", "input 9", "input 10", "input 11", "close"}));
  boxspring_free(&out);
}

// The tokens may sit inside larger entries of the caller's (the Rust side
// keeps each token's tree beside it): the core reads them `stride` bytes
// apart, and refuses a stride that cannot hold a token.
TEST(ParserCore, BridgeReadsTokensAStrideApart) {
  auto s = testing::lex_snippet("async fn f(x: &u8) -> u8 { *x }");
  BridgeInput in = bridge_input(*s);
  struct Wide {
    BsToken token;
    uint64_t beside[3];
  };
  std::vector<Wide> wide;
  for (const BsToken& t : in.tokens) wide.push_back({t, {~0ull, ~0ull, ~0ull}});

  BsOutput packed{}, spread{};
  boxspring_expand(in.tokens.data(), sizeof(BsToken), in.tokens.size(), 0, in.text.data(),
                   in.text.size(), &packed);
  boxspring_expand(&wide[0].token, sizeof(Wide), wide.size(), 0, in.text.data(), in.text.size(),
                   &spread);
  ASSERT_EQ(packed.status, 0);
  ASSERT_EQ(spread.status, 0);
  EXPECT_EQ(entries(spread), entries(packed));
  boxspring_free(&packed);
  boxspring_free(&spread);

  for (size_t stride : {sizeof(BsToken) - 4, sizeof(BsToken) + 1}) {
    BsOutput out{};
    boxspring_expand(&wide[0].token, stride, wide.size(), 0, in.text.data(), in.text.size(), &out);
    EXPECT_EQ(out.status, 1) << stride;
    EXPECT_EQ(std::string(out.text, out.text_len), "malformed token input");
    boxspring_free(&out);
  }
}

// The bridge's input form of an item whose body comes as its source text
// (between the braces), as the bridge sends a body the compiler has the text
// of.
BridgeInput source_bridge_input(std::string_view item) {
  auto s = testing::lex_snippet(item);
  BridgeInput in = bridge_input(*s);
  TokenId close = s->range.end - 1;
  TokenId open = s->store[close].link;
  size_t from = s->map.locations[s->store[open].span].offset + 1;
  size_t to = s->map.locations[s->store[close].span].offset;
  BsToken source = in.tokens[open.index];
  source.kind = BS_GROUP_SOURCE;
  source.text_offset = static_cast<uint32_t>(in.text.size());
  source.text_len = static_cast<uint32_t>(to - from);
  in.text.append(item.substr(from, to - from));
  BsToken end = in.tokens.back();
  in.tokens.resize(open.index);
  in.tokens.push_back(source);
  in.tokens.push_back(end);
  return in;
}

struct Answer {
  int32_t status;
  std::vector<std::string> entries;
};

Answer expand(const BridgeInput& in) {
  BsOutput out{};
  boxspring_expand(in.tokens.data(), sizeof(BsToken), in.tokens.size(), 0, in.text.data(),
                   in.text.size(), &out);
  Answer a{out.status, entries(out)};
  boxspring_free(&out);
  return a;
}

// A body sent as source text gets the answer its tokens get, the body one
// reference to the input group in both.
TEST(ParserCore, BridgeAnswersABodyGivenAsSourceAsItsTokens) {
  const std::string_view items[] = {
      "async fn f() { let v: Vec<Vec<u8>> = x::<u8>(|a| -> u8 { a }); v && w >>= 1 }",
      "async fn f(x: &u8) -> u8 { /* c */ match *x { 0..=9 => 1, _ => b'a' } // end\n }",
      "async fn f<'a>(x: &'a str) -> usize { let y: &'a str = x; r#type(y, r#\"q\"#) + 0x1F }",
      "pub async fn f(&self) {}",
  };
  for (std::string_view item : items) {
    Answer tokens = expand(bridge_input(*testing::lex_snippet(item)));
    Answer source = expand(source_bridge_input(item));
    ASSERT_EQ(tokens.status, BS_DONE) << item;
    EXPECT_EQ(source.status, BS_DONE) << item;
    EXPECT_EQ(source.entries, tokens.entries) << item;
  }
}

// Where the answer would need the body's real tokens (an error points at
// one; an inner attribute goes out on its own) or the text is beyond the
// plain lexer, the core asks for the tokens.
TEST(ParserCore, BridgeAsksForTheTokensOfABodyItCannotAnswerFromSource) {
  const std::string_view items[] = {
      "async fn f() { #![allow(unused)] 1 }",   // the attribute stands alone
      "async fn f() { let = 1; }",              // an error in the body
      "async fn f(x) { 1 }",                    // an error before it
      "async fn f() { /// doc\n let x = 1; }",  // beyond the plain lexer
      "async fn f() { let \u00e9 = 1; }",
  };
  for (std::string_view item : items) {
    EXPECT_EQ(expand(source_bridge_input(item)).status, BS_NEEDS_TOKENS) << item;
    EXPECT_EQ(expand(bridge_input(*testing::lex_snippet(item))).status, BS_DONE) << item;
  }
}

// A source group must be in the item, with its close right after it.
TEST(ParserCore, BridgeRefusesMisplacedSourceGroups) {
  BridgeInput unclosed = source_bridge_input("async fn f() { x }");
  unclosed.tokens.back().kind = BS_IDENT;
  EXPECT_EQ(expand(unclosed).status, BS_FAULT);

  BridgeInput in = source_bridge_input("async fn f() { x }");
  BsOutput out{};
  boxspring_expand(in.tokens.data(), sizeof(BsToken), 0, in.tokens.size(), in.text.data(),
                   in.text.size(), &out);  // all of it as the arguments
  EXPECT_EQ(out.status, BS_FAULT);
  EXPECT_EQ(std::string(out.text, out.text_len), "malformed token input");
  boxspring_free(&out);
}

}  // namespace
}  // namespace boxspring
