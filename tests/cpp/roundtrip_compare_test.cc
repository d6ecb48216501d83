// The round trip's comparison: which differences between a file's tokens and
// the tokens its tree prints are printing's by design, found at the input
// token where each starts, and which are real. Each row gives the input and
// a stand-in for what was printed, both lexed.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "roundtrip.h"
#include "test_util.h"

namespace boxspring {
namespace {

using tool::Difference;
using tool::Normalisation;

std::string outcome(std::string_view input, std::string_view printed) {
  auto a = testing::lex_snippet(input);
  auto b = testing::lex_snippet(printed);
  tool::RoundTrip r = tool::compare_round_trip(tool::toks_of(a->store, a->range),
                                               tool::toks_of(b->store, b->range));
  std::string out;
  for (const tool::Normalised& n : r.normalised) {
    const char* what = n.what == Normalisation::EmptyGenerics    ? "<>"
                       : n.what == Normalisation::EmptyWhere     ? "where"
                       : n.what == Normalisation::LifetimesFirst ? "lifetimes"
                                                                 : "split";
    out += std::string(what) + "@" + std::to_string(n.at) + " ";
  }
  const Difference& d = r.difference;
  const char* kinds[] = {"same", "token", "joint", "spacing", "longer", "shorter"};
  out += kinds[d.kind];
  if (d.kind != Difference::None)
    out += "@" + std::to_string(d.input) + "/" + std::to_string(d.printed);
  return out;
}

TEST(RoundTripCompare, ByDesignAndReal) {
  struct Row {
    const char* input;
    const char* printed;
    const char* expected;
  };
  const Row rows[] = {
      {"fn f<>() {}", "fn f() {}", "<>@2 same"},
      {"impl<> S {}", "impl S {}", "<>@1 same"},
      {"fn f() where {}", "fn f() {}", "where@4 same"},
      {"type A where = u8; struct S(u8) where;", "type A = u8; struct S(u8);",
       "where@2 where@11 same"},
      {"fn f<T, 'a, #[x] 'b,>() {}", "fn f<'a, #[x] 'b, T,>() {}", "lifetimes@2 same"},
      {"fn f<'a, T,>() {}", "fn f<'a, T,>() {}", "same"},
      {"type V = Vec<Vec<u8>>;", "type V = Vec<Vec<u8> >;", "split@8 same"},
      {"const X: S<u8>= S;", "const X: S<u8> = S;", "split@6 same"},
      // Written so in a macro's body, they print as written: no normalisation.
      {"m!(fn f<T, 'a>() where {});", "m!(fn f<T, 'a>() where {});", "same"},
      // A binder's `<>` prints even when empty, and printing never adds.
      {"type B = for<> fn(u8);", "type B = for fn(u8);", "token@4/4"},
      {"fn f() {}", "fn f<>() {}", "token@2/2"},
      {"fn f() {}", "fn f() where {}", "token@4/4"},
      // Real differences, with the normalisations before them.
      {"fn f<>(a, b) {}", "fn f(a b) {}", "<>@2 token@6/4"},
      {"fn f(x) {} fn g<>() {}", "fn f(y) {} fn g() {}", "token@3/3"},
      {"x = + = y;", "x = += y;", "joint@2/2"},
      {"a += b;", "a + = b;", "same"},
      {"f(a);", "f(a); g", "longer@5/5"},
      {"f(a); g", "f(a);", "shorter@5/5"},
  };
  for (const Row& r : rows) EXPECT_EQ(outcome(r.input, r.printed), r.expected) << r.input;
}

// No text lexes to a lifetime's `'` apart from its name, but a printer
// could print one so.
TEST(RoundTripCompare, ALifetimeKeepsItsQuoteJoint) {
  auto in = testing::lex_snippet("f(&'a x);");
  tool::Toks input = tool::toks_of(in->store, in->range);
  tool::Toks printed = input;
  ASSERT_EQ(printed[3].ch, '\'');
  printed[3].spacing = Spacing::Alone;
  Difference d = tool::compare_round_trip(input, printed).difference;
  EXPECT_EQ(d.kind, Difference::SpacingChanged);
  EXPECT_EQ(d.input, 3u);
}

}  // namespace
}  // namespace boxspring
