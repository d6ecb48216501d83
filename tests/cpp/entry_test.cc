// The attribute end to end over lexed input: what it returns for accepted
// items, and the one error it returns for everything else.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "entry.h"
#include "expand/expand.h"
#include "parse/item.h"
#include "test_util.h"

namespace boxspring {
namespace {

using testing::Snippet;

// One run of the attribute with everything its result refers to. The tokens in `result` are ids
// into the store inside the same Call, and error spans index its location map, so a Call must stay
// alive for as long as its result is printed or compared.
struct Call {
  Snippet s;
  // The boundary between the two inputs in the shared location map: spans below it belong to the
  // item, spans from it upwards to the arguments. place() depends on this to tell them apart.
  SpanId first_args_span = 0;
  Expansion result;
};

// Lexes the item and then the arguments into one store and one map, and runs the attribute over
// the two token ranges. The order matters: the item must be lexed first, or first_args_span would
// no longer separate the two inputs.
std::unique_ptr<Call> call(std::string_view item, std::string_view args,
                           InputTrees trees = InputTrees::Expand) {
  auto c = std::make_unique<Call>();
  Result<TokenRange> item_range = lex(item, c->s.store, c->s.map);
  EXPECT_TRUE(item_range.ok()) << item;
  // Taken between the two calls of lex(), when the map holds the item's locations but none of the
  // arguments'. The count at this moment is therefore the id that the first location of the
  // arguments will get.
  c->first_args_span = static_cast<SpanId>(c->s.map.locations.size());
  Result<TokenRange> args_range = lex(args, c->s.store, c->s.map);
  EXPECT_TRUE(args_range.ok()) << args;
  // A lexing failure has already been recorded by the EXPECT above. The Call goes back with its
  // default result, because dereferencing a failed range is not allowed.
  if (!item_range.ok() || !args_range.ok()) return c;
  c->result = expand_attribute(c->s.store, *item_range, *args_range, trees);
  return c;
}

using testing::canonical;

// "site" for the call site, "item L:C" or "args L:C" otherwise.
std::string place(const Call& c, SpanId span) {
  // The call site has to be handled before the lookup below, since it does not stand for a place
  // in either input.
  if (span == kCallSite) return "site";
  const SourceLocation& loc = c.s.map.locations[span];
  return std::string(span >= c.first_args_span ? "args " : "item ") + std::to_string(loc.line) +
         ":" + std::to_string(loc.column);
}

// The error an expansion returned as "MESSAGE @ PLACE", after checking that
// it returned nothing else.
std::string error_of(const Call& c) {
  const Expansion& e = c.result;
  if (!e.error) return "not an error: " + canonical(c.s.store, e.tokens);
  EXPECT_TRUE(e.tokens.empty());
  return std::string(e.error->message) + " @ " + place(c, e.error->span);
}

// With no arguments the future is bounded by Send. `?Send` takes that bound away and `Sync` adds
// its own, independently of each other and in whichever order they are written. When both bounds
// are present, Send is printed first.
TEST(Entry, ArgumentsChooseTheBounds) {
  struct Case {
    const char* args;
    const char* bounds;
  };
  // Besides the combinations, the cases cover a trailing comma after either argument and a space
  // inside `? Send`, which is two tokens however it is spaced.
  const Case cases[] = {
      {"", "+ ::core::marker::Send"},
      {"?Send", ""},
      {"Sync", "+ ::core::marker::Send + ::core::marker::Sync"},
      {"?Send, Sync", "+ ::core::marker::Sync"},
      {"Sync, ?Send", "+ ::core::marker::Sync"},
      {"?Send,", ""},
      {"Sync,", "+ ::core::marker::Send + ::core::marker::Sync"},
      {"? Send", ""},
  };
  for (const Case& c : cases) {
    auto result = call("async fn f() {}", c.args);
    // For an empty `bounds` the text reads `= ()> >>`, with a space the real output need not have.
    // That does no harm, because canonical() lexes the text again and drops the spacing.
    std::string expected =
        "fn f() -> ::core::pin::Pin<Box<dyn ::core::future::Future<Output = ()> " +
        std::string(c.bounds) + ">> { Box::pin(async move {}) }";
    EXPECT_EQ(canonical(result->s.store, result->result.tokens), canonical(expected)) << c.args;
  }
}

// The refused calls of tests/data/refusals.txt, which the tests through
// the compiler read too: every section, each with its message and place.
TEST(Entry, Refusals) {
  std::ifstream file(BOXSPRING_SOURCE_DIR "/tests/data/refusals.txt");
  // Without this check a file that cannot be opened would give no lines, and the test would pass
  // without having tried a single refusal.
  ASSERT_TRUE(file) << "tests/data/refusals.txt";
  for (std::string line; std::getline(file, line);) {
    // Blank lines, `#` comments and `[` section headings hold no case. A row begins with its
    // arguments field, so arguments that start with `#` or `[` cannot be written in this file: the
    // row would be skipped silently.
    if (line.empty() || line[0] == '#' || line[0] == '[') continue;
    std::vector<std::string> fields;
    // Splits the row at each " | ". In "- | fn f() {} | msg | site" the first bar is found at 1,
    // so the next field starts at 4. For the last field `bar` is npos, and substr cuts the huge
    // length down to the end of the line.
    for (size_t start = 0;;) {
      size_t bar = line.find(" | ", start);
      fields.push_back(line.substr(start, bar - start));
      if (bar == std::string::npos) break;
      start = bar + 3;
    }
    // The four fields are the arguments, the item, the message and the place. An item or message
    // that itself contains " | " splits into more fields and is stopped here.
    ASSERT_EQ(fields.size(), 4u) << line;
    // A lone `-` in the file stands for empty text, for the arguments as well as for the item.
    std::string args = fields[0] == "-" ? "" : fields[0];
    std::string item = fields[1] == "-" ? "" : fields[1];
    const std::string& at = fields[3];
    std::string place = "site";
    // A place other than "site" is written as "args TEXT" or "item TEXT", naming the text at which
    // the error should stand instead of a column. The column is worked out below, so a row stays
    // right when its item is edited.
    if (at != "site") {
      bool in_args = at.rfind("args ", 0) == 0;
      ASSERT_TRUE(in_args || at.rfind("item ", 0) == 0) << line;
      // Both prefixes, "args " and "item ", are five characters long.
      std::string text = at.substr(5);
      // The arguments are searched from the end and the item from the start. For arguments `Send,
      // Send` and the text `Send` the last one is found at index 6, giving "args 1:7"; in an item
      // the first occurrence counts, so TEXT must be long enough to be found at the right spot.
      size_t column = in_args ? args.rfind(text) : item.find(text);
      ASSERT_NE(column, std::string::npos) << line;
      // Offsets count from 0 and columns from 1. The line is 1 in both cases, as a row of the file
      // cannot hold a line break.
      place = (in_args ? "args 1:" : "item 1:") + std::to_string(column + 1);
    }
    EXPECT_EQ(error_of(*call(item, args)), fields[2] + " @ " + place) << line;
  }
}

// A function's syntax errors are the same wherever it stands: as the item
// the attribute receives, and anywhere in a file the toolkit reads. (Only
// the body differs: the attribute needs one, where a file may have `;`.)
TEST(Entry, ToolkitReportsTheAttributesErrors) {
  // Each item has to be refused with an error that lies inside the item, on its first line. An
  // item that is accepted, or whose error is at the call site, fails the ASSERT on " @ item 1:"
  // below.
  const char* items[] = {
      "async fn self() {}",
      "async fn f {}",
      "async fn f(x: u8, &self) {}",
      "async fn f(self, &self) {}",
      "async fn f(a: u8 b: u8) {}",
      "async fn f(&self: Box<Self>) {}",
      "async fn f(x: u8, ... y) {}",
      "async fn f<T>() where T Copy {}",
      "async fn f<T>() where T: Copy, for<> {}",
  };
  // The item on the second line of each file.
  const char* files[] = {"\n%", "mod m {\n%\n}", "impl S {\n%\n}", "trait T {\n%\n}",
                         "fn g() {\n%\n}"};
  for (const char* item : items) {
    std::string macro = error_of(*call(item, ""));
    // Searched from the end, so that a similar text inside the message could not be taken for the
    // separator before the place.
    size_t at = macro.rfind(" @ item 1:");
    ASSERT_NE(at, std::string::npos) << item << ": " << macro;
    // Turns the attribute's form into the toolkit's. " @ item 1:" is ten characters long, so `at +
    // 10` is where the column begins: "M @ item 1:10" becomes "error: M @2:10". The column carries
    // over because each file puts the item at the very start of its second line.
    std::string expected = "error: " + macro.substr(0, at) + " @2:" + macro.substr(at + 10);
    // The file is taken by value, since the replacement below changes it and the next item needs
    // the `%` again.
    for (std::string file : files) {
      file.replace(file.find('%'), 1, item);
      EXPECT_EQ(testing::parse_dump(file, &Parser::parse_source_file), expected) << file;
    }
  }
}

// One expansion: the item and the attribute's arguments going in, and the whole item expected to
// come out. The expected text may be spaced freely.
struct RewriteCase {
  const char* item;
  const char* args;
  const char* expected;
};

// The rewritten item up to its body, in canonical form: what the
// signature's rewriting alone decides.
std::string signature_of(std::string text) {
  static const std::string body = " { " + canonical("Box::pin");
  if (size_t at = text.rfind(body); at != std::string::npos) text.resize(at);
  return text;
}

enum class Compare : uint8_t { Whole, Signature };

void expect_rewrites(std::span<const RewriteCase> cases, Compare compare = Compare::Whole) {
  for (const RewriteCase& c : cases) {
    auto result = call(c.item, c.args);
    ASSERT_FALSE(result->result.error) << result->result.error->message;
    std::string out = canonical(result->s.store, result->result.tokens);
    std::string expected = canonical(c.expected);
    if (compare == Compare::Signature) {
      out = signature_of(out);
      expected = signature_of(expected);
    }
    EXPECT_EQ(out, expected) << c.item;
  }
}

#define FUT "::core::pin::Pin<Box<dyn ::core::future::Future<Output = "
#define SEND "::core::marker::Send"

TEST(Entry, SignatureRewrites) {
  const RewriteCase cases[] = {
      {"async fn f() {}", "", "fn f() -> " FUT "()> + " SEND ">> { Box::pin(async move {}) }"},
      {"async fn f(&self) -> u8 {}", "",
       "fn f<'life_self, 'boxspring>(&'life_self self) -> " FUT "u8> + 'boxspring + " SEND
       ">> where 'life_self: 'boxspring { Box::pin(async move {}) }"},
      {"async fn f(&mut self, key: &str, n: usize) -> bool {}", "",
       "fn f<'life0, 'life_self, 'boxspring>(&'life_self mut self, key: &'life0 str, n: usize) "
       "-> " FUT "bool> + 'boxspring + " SEND
       ">> where 'life0: 'boxspring, 'life_self: 'boxspring { Box::pin(async move {}) }"},
      {"async fn get<'a, T>(&'a self, x: &T, y: &'a str) -> usize where T: Clone {}", "",
       "fn get<'a, 'life0, 'boxspring, T,>(&'a self, x: &'life0 T, y: &'a str) -> " FUT
       "usize> + 'boxspring + " SEND
       ">> where T: Clone, T: 'boxspring, 'life0: 'boxspring, 'a: 'boxspring, 'a: 'boxspring "
       "{ Box::pin(async move {}) }"},
      {"async fn f(n: u64) -> u64 {}", "?Send",
       "fn f(n: u64) -> " FUT "u64>>> { Box::pin(async move {}) }"},
      {"async fn f(x: &u8) {}", "Sync",
       "fn f<'life0, 'boxspring>(x: &'life0 u8) -> " FUT "()> + 'boxspring + " SEND
       " + ::core::marker::Sync>> where 'life0: 'boxspring { Box::pin(async move {}) }"},
      {"async fn f() {}", "?Send, Sync",
       "fn f() -> " FUT "()> + ::core::marker::Sync>> { Box::pin(async move {}) }"},
      {"async fn f<T>(t: T) -> T {}", "",
       "fn f<'boxspring, T,>(t: T) -> " FUT "T> + 'boxspring + " SEND
       ">> where T: 'boxspring { Box::pin(async move {}) }"},
      {"async fn f<'a, const N: usize>(x: [u8; N]) {}", "",
       "fn f<'a, const N: usize>(x: [u8; N]) -> " FUT "()> + " SEND
       ">> { Box::pin(async move {}) }"},
      {"async fn f<'a>(x: &'a u8, y: &'a u8) {}", "",
       "fn f<'a, 'boxspring>(x: &'a u8, y: &'a u8) -> " FUT "()> + 'boxspring + " SEND
       ">> where 'a: 'boxspring { Box::pin(async move {}) }"},
      {"async fn f(a: &u8, b: &mut u8) {}", "",
       "fn f<'life0, 'life1, 'boxspring>(a: &'life0 u8, b: &'life1 mut u8) -> " FUT
       "()> + 'boxspring + " SEND
       ">> where 'life0: 'boxspring, 'life1: 'boxspring { Box::pin(async move {}) }"},
      // A receiver by value or with a type holds `Self`.
      {"async fn f(self) {}", "",
       "fn f<'boxspring>(self) -> " FUT "()> + 'boxspring + " SEND
       ">> where Self: 'boxspring { Box::pin(async move {}) }"},
      {"async fn f(self: &Self, w: &W) {}", "",
       "fn f<'life0, 'life1, 'boxspring>(self: &'life0 Self, w: &'life1 W) -> " FUT
       "()> + 'boxspring + " SEND
       ">> where Self: 'boxspring, 'life0: 'boxspring, 'life1: 'boxspring "
       "{ Box::pin(async move {}) }"},
      // `Self` comes after the type parameters, before the lifetimes.
      {"async fn f<T>(mut self, t: T, x: &u8) where T: Clone {}", "",
       "fn f<'life0, 'boxspring, T,>(mut self, t: T, x: &'life0 u8) -> " FUT
       "()> + 'boxspring + " SEND
       ">> where T: Clone, T: 'boxspring, Self: 'boxspring, 'life0: 'boxspring "
       "{ Box::pin(async move {}) }"},
      // Lifetimes in paths, and `impl Trait`, which is bounded where it stands.
      {"async fn f<T>(x: T, c: Cursor<'_>, it: impl Iterator<Item = u8>) {}", "",
       "fn f<'life0, 'boxspring, T,>(x: T, c: Cursor<'life0>, it: impl Iterator<Item = u8> + "
       "'boxspring) -> " FUT "()> + 'boxspring + " SEND
       ">> where T: 'boxspring, 'life0: 'boxspring { Box::pin(async move {}) }"},
      {"async fn f<'a>(c: Cursor<'a>, k: &str) {}", "",
       "fn f<'a, 'life0, 'boxspring>(c: Cursor<'a>, k: &'life0 str) -> " FUT
       "()> + 'boxspring + " SEND
       ">> where 'a: 'boxspring, 'life0: 'boxspring { Box::pin(async move {}) }"},
      {"async fn f(xs: impl AsRef<[u32]> + Send) {}", "",
       "fn f<'boxspring>(xs: impl AsRef<[u32]> + Send + 'boxspring) -> " FUT
       "()> + 'boxspring + " SEND ">> { Box::pin(async move {}) }"},
      {"async fn f<T>(t: T) where T: Clone, {}", "",
       "fn f<'boxspring, T,>(t: T) -> " FUT "()> + 'boxspring + " SEND
       ">> where T: Clone, T: 'boxspring { Box::pin(async move {}) }"},
      {"async fn f(x: &u8) -> &u8 {}", "",
       "fn f<'life0, 'boxspring>(x: &'life0 u8) -> " FUT "&u8> + 'boxspring + " SEND
       ">> where 'life0: 'boxspring { Box::pin(async move {}) }"},
      {"async unsafe fn f() {}", "",
       "unsafe fn f() -> " FUT "()> + " SEND ">> { Box::pin(async move {}) }"},
      {"const async unsafe extern \"C\" fn f() {}", "",
       "const unsafe extern \"C\" fn f() -> " FUT "()> + " SEND ">> { Box::pin(async move {}) }"},
      {"async fn g<>() -> u8 where { 1 }", "",
       "fn g() -> " FUT "u8> + " SEND ">> { Box::pin(async move { 1 }) }"},
      {"async fn h<T>(x: &T) {}", "",
       "fn h<'life0, 'boxspring, T,>(x: &'life0 T) -> " FUT "()> + 'boxspring + " SEND
       ">> where T: 'boxspring, 'life0: 'boxspring { Box::pin(async move {}) }"},
      {"async fn k<const N: usize>(x: &u8) {}", "",
       "fn k<'life0, 'boxspring, const N: usize,>(x: &'life0 u8) -> " FUT "()> + 'boxspring + " SEND
       ">> where 'life0: 'boxspring { Box::pin(async move {}) }"},
      // A type with no pattern gets `_ :`.
      {"async fn f(Vec<u8>) {}", "",
       "fn f(_: Vec<u8>) -> " FUT "()> + " SEND ">> { Box::pin(async move {}) }"},
      {"async fn f(x: u8, ...) {}", "?Send",
       "fn f(x: u8, ...) -> " FUT "()>>> { Box::pin(async move {}) }"},
  };
  expect_rewrites(cases, Compare::Signature);
}

TEST(Entry, FullItem) {
  const RewriteCase cases[] = {
      {"#[inline] pub async fn walk<T: Clone, 'a>(&self, item: &'a T, other: &T) -> usize where T: "
       "Send { #![allow(dead_code)] self.len }",
       "",
       "#[inline] pub fn walk<'a, 'life0, 'life_self, 'boxspring, T: Clone,>(&'life_self self, "
       "item: "
       "&'a T, other: &'life0 T) -> " FUT "usize> + 'boxspring + " SEND
       ">> where T: Send, T: 'boxspring, 'a: 'boxspring, 'life0: 'boxspring, 'life_self: "
       "'boxspring "
       "{ #![allow(dead_code)] Box::pin(async move { let _ = &item; let _ = &other; "
       "let __ret: "
       "usize = { self.len }; { #![allow(unreachable_code)] __ret } }) }"},
      {"async fn fib(n: u32) -> u64 { if n < 2 { n as u64 } else { fib(n - 1).await + fib(n - "
       "2).await } }",
       "",
       "fn fib(n: u32) -> " FUT "u64> + " SEND ">> { Box::pin(async move { let _ = &n; let "
       "__ret: "
       "u64 = { if n < 2 { n as u64 } else { fib(n - 1).await + fib(n - 2).await } }; { "
       "#![allow(unreachable_code)] __ret } }) }"},
      {"async fn f() { g().await; }", "",
       "fn f() -> " FUT "()> + " SEND ">> { Box::pin(async move { g().await; }) }"},
      {"async fn f() { #![allow(dead_code)] let x = 1; }", "",
       "fn f() -> " FUT "()> + " SEND
       ">> { #![allow(dead_code)] Box::pin(async move { let x = 1; }) }"},
  };
  expect_rewrites(cases);
}

// The future's block holds every parameter bound by name, so each drops
// with the future, and gives the body the written return type as its
// expected type.
TEST(Entry, BodyRewrites) {
  const RewriteCase cases[] = {
      {"async fn f(self, g: G, mut n: u32) -> u32 { n += 1; n }", "",
       "fn f<'boxspring>(self, g: G, mut n: u32) -> " FUT "u32> + 'boxspring + " SEND
       ">> where Self: 'boxspring { Box::pin(async move { let _ = &self; let _ = &g; let _ = &n; "
       "let __ret: u32 = { n += 1; n }; { "
       "#![allow(unreachable_code)] __ret } }) }"},
      // Neither a unit nor an `impl` return type is written into the body;
      // a pattern that is not a plain name binds nothing to hold.
      {"async fn f(_: u8, (a, b): (u8, u8), ref r: u8, x @ 1..=2: u8, mut m: u8) { m }", "?Send",
       "fn f(_: u8, (a, b): (u8, u8), ref r: u8, x @ 1..=2: u8, mut m: u8) -> " FUT
       "()>>> { Box::pin(async move { let _ = &m; { m } }) }"},
      {"async fn f(x: u8) -> () { g(x).await; }", "?Send",
       "fn f(x: u8) -> " FUT "()>>> { Box::pin(async move { let _ = &x; { g(x).await; } }) }"},
      {"async fn f() -> Box<dyn Iterator<Item = impl Tr>> { it() }", "?Send",
       "fn f() -> " FUT "Box<dyn Iterator<Item = impl Tr>>>>> { Box::pin(async move { it() }) }"},
      {"async fn f() -> m!(impl Tr) { it() }", "?Send",
       "fn f() -> " FUT "m!(impl Tr)>>> { Box::pin(async move { it() }) }"},
      // A receiver by reference is not held; one with a type is.
      {"async fn f(&self, s: &str) -> &str { s }", "?Send",
       "fn f<'life0, 'life_self, 'boxspring>(&'life_self self, s: &'life0 str) -> " FUT
       "&str> + 'boxspring>> where 'life0: 'boxspring, 'life_self: 'boxspring { Box::pin(async "
       "move { let _ = &s; let __ret: &str = { s }; { "
       "#![allow(unreachable_code)] __ret } }) }"},
      {"async fn f(self: Box<Self>) -> Option<()> { None }", "?Send",
       "fn f<'boxspring>(self: Box<Self>) -> " FUT "Option<()>> + 'boxspring>> where Self: "
       "'boxspring { Box::pin(async move { let _ = &self; "
       "let __ret: Option<()> = { None }; { "
       "#![allow(unreachable_code)] __ret } }) }"},
      {"async fn f() -> u8 { #![allow(unused)] return 1; }", "?Send",
       "fn f() -> " FUT "u8>>> { #![allow(unused)] Box::pin(async move { "
       "#[allow(clippy::diverging_sub_expression)] let __ret: u8 = { return "
       "1; }; { #![allow(unreachable_code)] __ret } }) }"},
      // Only a body that may diverge where clippy looks is allowed to.
      {"async fn f() -> u8 { todo!() }", "?Send",
       "fn f() -> " FUT "u8>>> { Box::pin(async move { "
       "#[allow(clippy::diverging_sub_expression)] let __ret: u8 = { todo!() }; { "
       "#![allow(unreachable_code)] __ret } }) }"},
      // A name the body is not meant to use: the hold is no use of it.
      {"async fn f(_permit: P, _: u8, _b: u8) {}", "?Send",
       "fn f(_permit: P, _: u8, _b: u8) -> " FUT "()>>> { Box::pin(async move { "
       "#[allow(clippy::used_underscore_binding)] let _ = &_permit; "
       "#[allow(clippy::used_underscore_binding)] let _ = &_b; {} }) }"},
      {"async fn f() {}", "", "fn f() -> " FUT "()> + " SEND ">> { Box::pin(async move {}) }"},
  };
  expect_rewrites(cases);
}

TEST(Entry, ReferenceLifetimes) {
  // Parameters in; the new generic parameters, the parameters and the where
  // predicates out.
  struct Case {
    const char* params;
    const char* generics;
    const char* rewritten;
    const char* predicates;
  };
  const Case cases[] = {
      {"a: &A, b: (&B, &'x C), c: &'x D, f: impl Fn(&E)", "'life0, 'life1, 'boxspring",
       "a: &'life0 A, b: (&'life1 B, &'x C), c: &'x D, f: impl Fn(&E) + 'boxspring",
       "'life0: 'boxspring, 'life1: 'boxspring, 'x: 'boxspring"},
      {"&self, x: &T", "'life0, 'life_self, 'boxspring", "&'life_self self, x: &'life0 T",
       "'life0: 'boxspring, 'life_self: 'boxspring"},
      {"&'a mut self, y: &'a U, z: &mut V", "'life0, 'boxspring",
       "&'a mut self, y: &'a U, z: &'life0 mut V",
       "'a: 'boxspring, 'life0: 'boxspring, 'a: 'boxspring"},
      // Receivers by value or with a type: `Self` is bounded, the type walked
      // first.
      {"self: &Self, w: &W", "'life0, 'life1, 'boxspring", "self: &'life0 Self, w: &'life1 W",
       "Self: 'boxspring, 'life0: 'boxspring, 'life1: 'boxspring"},
      {"mut self, w: &W", "'life0, 'boxspring", "mut self, w: &'life0 W",
       "Self: 'boxspring, 'life0: 'boxspring"},
      {"self: Box<Self>, w: &W", "'life0, 'boxspring", "self: Box<Self>, w: &'life0 W",
       "Self: 'boxspring, 'life0: 'boxspring"},
      {"self: Pin<&mut Self>, w: &'w W", "'life0, 'boxspring",
       "self: Pin<&'life0 mut Self>, w: &'w W",
       "Self: 'boxspring, 'life0: 'boxspring, 'w: 'boxspring"},
      {"mut self: Arc<Self>", "'boxspring", "mut self: Arc<Self>", "Self: 'boxspring"},
      {"self: &'s Self, x: &'s u8", "'boxspring", "self: &'s Self, x: &'s u8",
       "Self: 'boxspring, 's: 'boxspring"},
      {"v: &Vec<&T>, r: &&T, p: &'p [&T], g: &dyn Fn(&T)", "'life0, 'life1, 'life2, 'boxspring",
       "v: &'life0 Vec<&T>, r: &'life1 &T, p: &'p [&T], g: &'life2 dyn Fn(&T)",
       "'life0: 'boxspring, 'life1: 'boxspring, 'p: 'boxspring, 'life2: 'boxspring"},
      // In a binder (a fn pointer, `Fn(..) -> ..`) and in a constant (an
      // array's length, a const argument) the compiler decides what a
      // lifetime is: nothing there is named, recorded or bounded, and the
      // numbers close up.
      {"o: Option<&A>, arr: [&B; 2], s: &[&C], raw: *const &D, d: Box<dyn Fn(&E) -> &F>",
       "'life0, 'life1, 'life2, 'life3, 'boxspring",
       "o: Option<&'life0 A>, arr: [&'life1 B; 2], s: &'life2 [&C], raw: *const &'life3 D, d: "
       "Box<dyn Fn(&E) -> &F>",
       "'life0: 'boxspring, 'life1: 'boxspring, 'life2: 'boxspring, 'life3: 'boxspring"},
      {"f: &dyn Fn(&'a u8) -> Cursor<'_>, x: [&A; size_of::<&'b B>()], n: Foo<{ g::<&'c u8>() }>",
       "'life0, 'life1, 'boxspring",
       "f: &'life0 dyn Fn(&'a u8) -> Cursor<'_>, x: [&'life1 A; "
       "size_of::<&'b B>()], n: Foo<{ g::<&'c u8>() }>",
       "'life0: 'boxspring, 'life1: 'boxspring"},
      {"cb: Box<dyn FnMut(&u8) -> &u8 + Send + '_>, visit: impl FnMut(&Node), k: Tr<N = { &0 }>",
       "'life0, 'boxspring",
       "cb: Box<dyn FnMut(&u8) -> &u8 + Send + 'life0>, visit: impl FnMut(&Node) + 'boxspring, k: "
       "Tr<N = { &0 }>",
       "'life0: 'boxspring"},
      {"q: <&A as Tr<&B>>::Out", "'life0, 'life1, 'boxspring",
       "q: <&'life0 A as Tr<&'life1 B>>::Out", "'life0: 'boxspring, 'life1: 'boxspring"},
      {"s: &'static str, x: &'static u8", "'boxspring", "s: &'static str, x: &'static u8",
       "'static: 'boxspring"},
      {"a: &A, b: &'life0 B", "'life0, 'boxspring", "a: &'life0 A, b: &'life0 B",
       "'life0: 'boxspring, 'life0: 'boxspring"},
      // A pattern's types are walked too.
      {"Wrap(x): Wrap<&u8>", "'life0, 'boxspring", "Wrap(x): Wrap<&'life0 u8>",
       "'life0: 'boxspring"},
      // `'_` is elision written out: it is named like `&T`.
      {"t: &'_ u8, u: &'_ mut u16, s: &'static str", "'life0, 'life1, 'boxspring",
       "t: &'life0 u8, u: &'life1 mut u16, s: &'static str",
       "'life0: 'boxspring, 'life1: 'boxspring, 'static: 'boxspring"},
      {"&'_ self", "'life_self, 'boxspring", "&'life_self self", "'life_self: 'boxspring"},
      // A binder's lifetimes are not in scope at the function; what follows
      // the binder's trait is.
      {"k: Box<dyn for<'r> Fn(Cursor<'r>, Cursor<'_>) + 'k>", "'boxspring",
       "k: Box<dyn for<'r> Fn(Cursor<'r>, Cursor<'_>) + 'k>", "'k: 'boxspring"},
      {"k: impl for<'r> Tr<&'r u8, &u8>", "'life0, 'boxspring",
       "k: impl for<'r> Tr<&'r u8, &'life0 u8> + 'boxspring", "'life0: 'boxspring"},
      // Lifetimes in generic arguments and object bounds, in walk order, once
      // per name, whether on a reference or not; a type macro is not looked
      // into.
      {"x: Foo<'a>, y: Box<dyn Tr + 'b>, z: Bar<'_>, m: ty_mac!(&T)", "'life0, 'boxspring",
       "x: Foo<'a>, y: Box<dyn Tr + 'b>, z: Bar<'life0>, m: ty_mac!(&T)",
       "'a: 'boxspring, 'b: 'boxspring, 'life0: 'boxspring"},
      {"a: &'a u8, c: Cursor<'a, '_>, f: Foo<'a, T>, d: Box<dyn Display + Send + '_>",
       "'life0, 'life1, 'boxspring",
       "a: &'a u8, c: Cursor<'a, 'life0>, f: Foo<'a, T>, d: Box<dyn Display + Send + 'life1>",
       "'a: 'boxspring, 'life0: 'boxspring, 'life1: 'boxspring"},
      {"it: impl Iterator<Item: Tr + 'i>", "'boxspring",
       "it: impl Iterator<Item: Tr + 'i> + 'boxspring", "'i: 'boxspring"},
      // `impl Trait` at any depth gets the bound after its last one.
      {"v: Vec<impl ToString + Send>, w: impl Tr +, x: impl Tr + 'x", "'boxspring",
       "v: Vec<impl ToString + Send + 'boxspring>, w: impl Tr + 'boxspring, x: impl Tr + 'x + "
       "'boxspring",
       "'x: 'boxspring"},
      {"it: impl Iterator<Item = impl Display>", "'boxspring",
       "it: impl Iterator<Item = impl Display + 'boxspring> + 'boxspring", ""},
      // A pointee takes no `+`: the bounded type goes in parentheses.
      {"p: *const impl Tr", "'boxspring", "p: *const (impl Tr + 'boxspring)", ""},
  };
  for (const Case& c : cases) {
    std::string item = std::string("async fn f(") + c.params + ") {}";
    auto result = call(item, "?Send");
    ASSERT_FALSE(result->result.error) << result->result.error->message;
    std::string expected = std::string("fn f<") + c.generics + ">(" + c.rewritten +
                           ") -> " FUT "()> + 'boxspring>> " +
                           (*c.predicates ? std::string("where ") + c.predicates + " " : "") +
                           "{ Box::pin(async move {}) }";
    EXPECT_EQ(signature_of(canonical(result->s.store, result->result.tokens)),
              signature_of(canonical(expected)))
        << c.params;
  }
}

TEST(Entry, NothingToBoundCreatesNothing) {
  for (const char* params :
       {"", "x: u8, t: (A, [B; 2]), f: fn(u8), m: ty_mac!(&T, impl Tr)",
        "h: for<'r> fn(&'r A, &B) -> &'r C, f: fn(&T) -> usize, d: Box<dyn Fn(&E) -> &F>",
        "k: Box<dyn for<'r> Fn(&'r A, &B)>, b: [u8; size_of::<&'_ u8>()], c: Foo<{ g::<&'a u8>() "
        "}, 2>"}) {
    std::string item = std::string("async fn f(") + params + ") {}";
    auto result = call(item, "?Send");
    std::string expected =
        std::string("fn f(") + params + ") -> " FUT "()>>> { Box::pin(async move {}) }";
    EXPECT_EQ(signature_of(canonical(result->s.store, result->result.tokens)),
              signature_of(canonical(expected)));
  }
}

// Twelve references get the numbers 0 to 11, which takes the names past one digit: `a10` must have
// `'life10`, and `'life11` must be the last numbered name before `'boxspring`.
TEST(Entry, TwelveReferencesNumberWithoutPadding) {
  std::string params, predicates;
  for (int i = 0; i < 12; ++i) params += "a" + std::to_string(i) + ": &u8, ";
  auto result = call("async fn f(" + params + ") {}", "");
  std::string out = canonical(result->s.store, result->result.tokens);
  // The fragment goes through canonical() too, so that it is spaced like the output it is searched
  // in. A fragment may end in a lone `>`, since angle brackets are plain punctuation and do not
  // have to balance for the lexer.
  EXPECT_NE(out.find(canonical("a10: &'life10 u8")), std::string::npos) << out;
  EXPECT_NE(out.find(canonical("'life11, 'boxspring>")), std::string::npos) << out;
}

// Which tokens are made by the rewriting (call site) and which come from the
// input, and how punctuation is joined.
// Each output token as TEXT~@PLACE (`~` when joined to the next), groups as
// "(group)" at their opening delimiter.
std::string annotated(const Call& c) {
  // Shows what canonical() hides: where each token comes from and whether it is joined to the
  // next. A lifetime appears as two entries, as in `'~@site life0@site`, because the apostrophe
  // and the identifier are separate tokens.
  const TokenStore& store = c.s.store;
  std::string out;
  for (const PrintedToken& t : c.result.tokens) {
    const Token& tok = store[t.id];
    // A group is shown once, by its opening delimiter, so its end cannot be seen in the text. All
    // three kinds of delimiter are written "(group)".
    if (tok.kind == TokenKind::GroupClose) continue;
    std::string text = tok.kind == TokenKind::Punct       ? std::string(1, tok.ch)
                       : tok.kind == TokenKind::GroupOpen ? std::string("(group)")
                                                          : std::string(store.text(tok));
    // Each entry ends with a space. A search text that ends with one too matches a complete
    // column: "T@item 1:12 " does not match column 120.
    out += text + (t.spacing == Spacing::Joint ? "~" : "") + "@" + place(c, tok.span) + " ";
  }
  return out;
}

TEST(Entry, SpansAndSpacing) {
  auto result = call("async fn f<T>(x: &T) -> Vec<Vec<u8>> { x }", "");
  std::string annotated = boxspring::annotated(*result);
  // The declaration keeps its span, the predicate's copy gets the call site.
  EXPECT_NE(annotated.find("T@item 1:12 "), std::string::npos) << annotated;
  EXPECT_NE(annotated.find("where@site T@site :@site '~@site boxspring@site"), std::string::npos)
      << annotated;
  EXPECT_NE(annotated.find("&@item 1:18 '~@site life0@site T@item 1:19"), std::string::npos)
      << annotated;
  // `->` is `-` joined to `>`; the written `>>` keeps its spacing, and the
  // created generics close with a lone `>`.
  EXPECT_NE(annotated.find("-~@site >@site :~@site :@site core@site"), std::string::npos)
      << annotated;
  EXPECT_NE(annotated.find("u8@item 1:33 >~@item 1:35 >@item 1:36 >@site"), std::string::npos)
      << annotated;
  EXPECT_NE(annotated.find("Send@site >@site >@site where@site"), std::string::npos) << annotated;
  EXPECT_NE(annotated.find("boxspring@site (group)@item 1:38 Box@site"), std::string::npos)
      << annotated;
  // The body's braces: the outer group and the block of the statements
  // both carry the written braces' span. The held parameter's name and the
  // return type are the written tokens; everything else in the future's
  // block is made at the call site.
  EXPECT_NE(annotated.find("move@site (group)@site let@site _@site =@site &@site x@item 1:15 "
                           ";@site let@site __ret@site :@site Vec@item 1:25 "),
            std::string::npos)
      << annotated;
  EXPECT_NE(annotated.find(">@item 1:36 =@site (group)@item 1:38 x@item 1:40 ;@site (group)@site "
                           "#@site !@site (group)@site allow@site (group)@site "
                           "unreachable_code@site __ret@site "),
            std::string::npos)
      << annotated;
}

// The bound on `impl Trait`, the name given to `'_` and the `Self` of the
// receiver's predicate are made here; a written lifetime keeps its span in
// the predicate.
TEST(Entry, SpansOfBoundsOutsideReferences) {
  auto result = call("async fn f<'a>(self, c: C<'a, '_>, i: impl Tr) {}", "?Send");
  EXPECT_EQ(annotated(*result),
            "fn@item 1:7 f@item 1:10 <@item 1:11 '~@item 1:12 a@item 1:13 ,@site '~@site "
            "life0@site ,@site '~@site boxspring@site >@item 1:14 (group)@item 1:15 "
            "self@item 1:16 ,@item 1:20 c@item 1:22 :@item 1:23 C@item 1:25 <@item 1:26 "
            "'~@item 1:27 a@item 1:28 ,@item 1:29 '~@site life0@site >~@item 1:33 ,@item 1:34 "
            "i@item 1:36 :@item 1:37 impl@item 1:39 Tr@item 1:44 +@site '~@site boxspring@site "
            "-~@site >@site :~@site :@site core@site :~@site :@site pin@site :~@site :@site "
            "Pin@site <@site Box@site <@site dyn@site :~@site :@site core@site :~@site :@site "
            "future@site :~@site :@site Future@site <@site Output@site =@site (group)@site "
            ">@site +@site '~@site boxspring@site >@site >@site where@site Self@site :@site "
            "'~@site boxspring@site ,@site '~@item 1:27 a@item 1:28 :@site '~@site "
            "boxspring@site ,@site '~@site life0@site :@site '~@site boxspring@site "
            "(group)@item 1:48 Box@site :~@site :@site pin@site (group)@site async@site "
            "move@site (group)@site let@site _@site =@site &@site self@item 1:16 ;@site "
            "let@site _@site =@site &@site c@item 1:22 ;@site let@site _@site =@site &@site "
            "i@item 1:36 ;@site (group)@item 1:48 ");
}

// The rewriting builds its nodes directly; each must be what the parser makes
// of the node's printed tokens, piece for piece and with the same spacing.
TEST(Entry, CreatedNodesAreWhatTheParserReads) {
  const char* items[] = {
      "async fn f() {}",
      "async fn get<'a, T: Clone>(&'a self, x: &T, c: C<'_>, i: impl Tr) -> Vec<Vec<u8>> where T: "
      "Send { #![allow(dead_code)] let y = 1; y }",
      "async fn f(self: &Self, p: *const impl Tr) -> u8 { 1 }",
      "async fn f(&mut self) -> (u8, &str) {}",
      "async fn f(mut self, x: u8, (a, b): (u8, u8), _y: u8) { g(x); }",
  };
  for (const char* source : items) {
    for (const char* args : {"", "Sync", "?Send"}) {
      auto s = testing::lex_snippet(source);
      Tree& tree = s->tree;
      Parser p(s->store, tree, s->range);
      Result<AsyncItem> item = parse_async_item(p);
      ASSERT_TRUE(item.ok()) << source;
      RecursionArgs options;
      options.send_bound = std::string_view(args) != "?Send";
      options.sync_bound = std::string_view(args) == "Sync";
      expand(s->store, tree, *item, options);

      auto check = [&](NodeId node, ParseStep step) {
        Printed printed;
        Printer(s->store, tree).print(node, printed);
        std::string text = testing::tokens_text(s->store, printed);
        EXPECT_EQ(testing::dump_tree(s->store, tree, node), testing::parse_dump(text, step))
            << source << " / " << args;
        EXPECT_EQ(text, testing::parse_print(text, step)) << source << " / " << args;
      };
      check(tree.child(item->fn, NodeKind::ReturnType), &Parser::parse_return_type);
      check(tree.child(item->fn, NodeKind::Block), &Parser::parse_block);
      if (NodeId generics = tree.child(item->fn, NodeKind::GenericParams); generics != kNoNode)
        for (NodeId param : tree.children(generics)) check(param, &Parser::parse_generic_param);
      for (NodeId pred : tree.children(tree.child(item->fn, NodeKind::WhereClause)))
        check(pred, &Parser::parse_where_predicate);
      // A parameter's type, last of its children.
      for (NodeId param : tree.children(tree.child(item->fn, NodeKind::ParamList)))
        if (tree.kind(param) == NodeKind::Param)
          check(tree.children(param).back(), &Parser::parse_type);
    }
  }
}

// Printing must leave the tree as it was, or the second pass would differ from the first. The item
// is parsed but not expanded here, so the output is the printer's work alone.
TEST(Entry, PrintingTwiceGivesTheSameTokens) {
  auto s = testing::lex_snippet("async fn f<T, 'a>(&self, x: &'a T) where T: Send, { x }");
  Tree tree;
  Parser p(s->store, tree, s->range);
  Result<AsyncItem> item = parse_async_item(p);
  ASSERT_TRUE(item.ok());
  Printer printer(s->store, tree);
  Printed first, second;
  printer.print(item->fn, first);
  printer.print(item->fn, second);
  // The sizes are asserted first because the loop indexes both lists up to the length of the
  // first.
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    // Comparing ids is stricter than comparing text: the second pass has to give the very same
    // entries of the store, not new tokens that read alike.
    EXPECT_EQ(first[i].id, second[i].id);
    EXPECT_EQ(first[i].spacing, second[i].spacing);
  }
  // The printer puts lifetimes before the other parameters. `T` was written first, with a comma
  // after it, and keeps that comma at the end; `'a` had none and is printed with one, which gives
  // `<'a, T,>`.
  EXPECT_EQ(canonical(s->store, first),
            canonical("async fn f<'a, T,>(&self, x: &'a T) where T: Send, { x }"));
}

// attributes() gathers from two places, the attributes before the function and the inner ones at
// the start of its body, each in written order. Each is printed on its own, so the test also shows
// where one attribute ends.
TEST(Entry, AttributesListOuterThenInner) {
  auto s = testing::lex_snippet("#[a] #[b] async fn f() { #![c] #![d] }");
  Tree tree;
  Parser p(s->store, tree, s->range);
  Result<AsyncItem> item = parse_async_item(p);
  ASSERT_TRUE(item.ok());
  std::vector<std::string> attrs;
  for (NodeId attr : item->attributes(tree, s->store)) {
    Printed printed;
    Printer(s->store, tree).print(attr, printed);
    attrs.push_back(testing::tokens_text(s->store, printed));
  }
  // `#!` is written together because `#` is joined to `!` in the input, while the bracket group
  // after it is set apart by a space.
  EXPECT_EQ(attrs, (std::vector<std::string>{"# [ a ]", "# [ b ]", "#! [ c ]", "#! [ d ]"}));
}

// The bridge's printing keeps an unchanged group of the input as one entry;
// spelled out, that is the same output as printing token by token, and the
// statements are the tokens as written, whatever printing rules their own
// syntax would have.
TEST(Entry, StatementsGoOutAsWrittenAndWhole) {
  struct Case {
    const char* item;
    size_t whole;  // entries that stand for a group
  };
  const Case cases[] = {
      {"async fn f() { fn g<T, 'a>() {} let v = vec![1, 2]; }", 1},
      {"async fn f<'a>(x: &'a u8) -> u8 { *x }", 1},
      {"async fn f() {}", 1},
      // Inner attributes stay with the function: the statements' groups
      // are whole, the braces around them are not the input's group.
      {"async fn f() { #![allow(unused)] fn g<>() {} (1, [2]); }", 3},
      {"async fn f() { #![a] }", 0},
      // The held parameters come first, then the statements as the body's
      // own group.
      {"async fn f(x: u8) { (x, [2]); g(x) }", 1},
  };
  for (const Case& c : cases) {
    auto kept = call(c.item, "", InputTrees::Keep);
    auto spelled = call(c.item, "");
    ASSERT_FALSE(kept->result.error || spelled->result.error) << c.item;
    Printed expanded;
    size_t whole = 0;
    for (const PrintedToken& t : kept->result.tokens) {
      if (!t.whole_tree) {
        expanded.push_back(t);
        continue;
      }
      ++whole;
      for (TokenId k = t.id; k <= kept->s.store[t.id].link; ++k)
        expanded.push_back({k, kept->s.store[k].spacing});
    }
    EXPECT_EQ(whole, c.whole) << c.item;
    EXPECT_EQ(testing::tokens_text(kept->s.store, expanded),
              testing::tokens_text(spelled->s.store, spelled->result.tokens))
        << c.item;
  }
  auto c = call("async fn f() { fn g<T, 'a>() {} }", "");
  EXPECT_EQ(canonical(c->s.store, c->result.tokens),
            canonical("fn f() -> ::core::pin::Pin<Box<dyn ::core::future::Future<Output = ()> + "
                      "::core::marker::Send>> { Box::pin(async move { fn g<T, 'a>() {} }) }"));
}

// A body written for a nightly compiler goes through as it was written:
// every function body of tests/data/unstable_syntax.txt (the accepted
// cases of the form `fn f() { .. }`), and signatures that take pinned
// references, which get their lifetimes as any reference does.
TEST(Entry, UnstableSyntaxGoesThroughUnchanged) {
  std::ifstream file(BOXSPRING_SOURCE_DIR "/tests/data/unstable_syntax.txt");
  ASSERT_TRUE(file) << "tests/data/unstable_syntax.txt";
  constexpr std::string_view kHead = "fn f() {";
  bool accepted = false;
  int bodies = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with('[')) accepted = line == "[accepted]";
    size_t at = line.rfind(" | ");
    if (!accepted || line.starts_with('#') || at == std::string::npos) continue;
    std::string source = line.substr(at + 3);
    if (!source.starts_with(kHead) || !source.ends_with('}')) continue;
    std::string body = source.substr(kHead.size(), source.size() - kHead.size() - 1);
    auto c = call("async " + source, "");
    ASSERT_FALSE(c->result.error) << source << "\n" << error_of(*c);
    EXPECT_EQ(
        canonical(c->s.store, c->result.tokens),
        canonical("fn f() -> " FUT "()> + " SEND ">> { Box::pin(async move {" + body + "}) }"))
        << source;
    ++bodies;
  }
  EXPECT_GT(bodies, 0);
  const RewriteCase signatures[] = {
      {"async fn f(&pin mut self) {}", "",
       "fn f<'life_self, 'boxspring>(&'life_self pin mut self) -> " FUT "()> + 'boxspring + " SEND
       ">> where 'life_self: 'boxspring { Box::pin(async move {}) }"},
      // The binder's own lifetimes are not the function's to bound.
      {"async fn f(x: unsafe<'a> &'a u8, y: &u8) {}", "",
       "fn f<'life0, 'boxspring>(x: unsafe<'a> &'a u8, y: &'life0 u8) -> " FUT
       "()> + 'boxspring + " SEND
       ">> where 'life0: 'boxspring { Box::pin(async move { let _ = &x; let _ = &y; {} }) }"},
      {"async fn f(x: &pin const u8) {}", "",
       "fn f<'life0, 'boxspring>(x: &'life0 pin const u8) -> " FUT "()> + 'boxspring + " SEND
       ">> where 'life0: 'boxspring { Box::pin(async move { let _ = &x; {} }) }"},
  };
  expect_rewrites(signatures);
  // An async generator is no future to box.
  EXPECT_EQ(error_of(*call("async gen fn f() {}", "")), "expected `fn` @ item 1:7");
}

}  // namespace
}  // namespace boxspring

namespace boxspring {
namespace {

// The body of an expansion as text, from the `{` of `async move` to its `}`.
std::string future_body(const std::string& out) {
  size_t begin = out.find("async move {"), end = out.rfind(" ) }");
  if (begin == std::string::npos || end == std::string::npos) return out;
  begin += 11;
  return out.substr(begin, end - begin);
}

// A macro_rules fragment comes inside an invisible group, which the parser
// reads through; with inner attributes each statement is printed on its
// own, and must still give back every token once, in whole groups.
TEST(Entry, FragmentsInStatementsKeepTheirGroups) {
  struct Case {
    const char* body;
    const char* expected;  // the future's statements
  };
  const Case cases[] = {
      {"⟦1⟧; x", "{ 1 ; x }"},
      {"⟦f⟧(); x", "{ f ( ) ; x }"},
      {"⟦f⟧(x)", "{ f ( x ) }"},
      {"let y = 0; ⟦1⟧ + x", "{ let y = 0 ; 1 + x }"},
      // A group read as an expression, pattern or type keeps what it holds
      // together as parentheses: the compiler would read invisible
      // delimiters as nothing.
      {"⟦2 + 1⟧ * x", "{ ( 2 + 1 ) * x }"},
      {"let ⟦Some(a)⟧: ⟦Option<u8>⟧ = ⟦f()⟧; let (⟦a⟧, ⟦Some(b)⟧): ⟦&u8⟧ = ⟦x⟧ as ⟦u8⟧; f(⟦1 + 2⟧)",
       "{ let ⟦ Some ( a ) ⟧ : ⟦ Option < u8 > ⟧ = ⟦ f ( ) ⟧ ; let ( ⟦ a ⟧ , ⟦ Some ( b ) ⟧ ) : "
       "⟦ & u8 ⟧ = ⟦ x ⟧ as ⟦ u8 ⟧ ; f ( ⟦ 1 + 2 ⟧ ) }"},
      {"⟦⟦1 + 2⟧ * 3⟧ - 4", "{ ( ( 1 + 2 ) * 3 ) - 4 }"},
      {"⟦let y = ⟦1 + 2⟧ * 3⟧; y", "{ let y = ( 1 + 2 ) * 3 ; y }"},
      {"⟦let w⟧ ⟦= rows⟧ ⟦⟦. iter⟧⟧ ⟦() .⟧ ⟦max()⟧ ⟦⟦; for⟧⟧ ⟦&(n, c)⟧ ⟦in rows⟧ "
       "⟦⟦{ f(); } Ok⟧⟧ ⟦(())⟧",
       "{ let w ⟦ = rows ⟧ ⟦ ⟦ . iter ⟧ ⟧ ⟦ ( ) . ⟧ ⟦ max ( ) ⟧ ; for ⟦ & ( n , c ) ⟧ ⟦ in rows ⟧ "
       "{ f ( ) ; } Ok ( ( ) ) }"},
      // A statement's whole expression needs no parentheses, and a block
      // must stay a statement of its own.
      {"⟦{}⟧ ⟦a + b⟧; ⟦x⟧", "{ ⟦ { } ⟧ ⟦ a + b ⟧ ; x }"},
      {"⟦let y = 1⟧; y", "{ let y = 1 ; y }"},
      {"⟦⟦1⟧⟧; x", "{ ⟦ ⟦ 1 ⟧ ⟧ ; x }"},
      {"⟦'a⟧: loop { break ⟦'a⟧ x; }", "{ ' a : loop { break ⟦ ' a ⟧ x ; } }"},
      // Never handed over by the compiler, but made by hand: a statement
      // that ends inside a group, and one that starts there.
      {"x ⟦; T⟧", "{ x ; T }"},
  };
  for (const Case& c : cases) {
    for (InputTrees trees : {InputTrees::Expand, InputTrees::Keep}) {
      std::string item = std::string("async fn f() { #![a] ") + c.body + " }";
      auto s = testing::lex_snippet(item);
      Expansion e =
          expand_attribute(s->store, s->range, TokenRange{s->range.end, s->range.end, 0}, trees);
      ASSERT_FALSE(e.error) << item << ": " << e.error->message;
      Printed spelled;
      for (const PrintedToken& t : e.tokens) {
        TokenId last = t.whole_tree ? s->store[t.id].link : t.id;
        for (TokenId k = t.id; k <= last; ++k) spelled.push_back({k, Spacing::Alone});
      }
      EXPECT_EQ(future_body(testing::tokens_text(s->store, spelled)), c.expected) << item;
    }
  }
}

// The signature is printed from its nodes, and what it leaves of an
// operand group must still hold together.
TEST(Entry, FragmentsInSignaturesKeepTheirGroups) {
  auto s = testing::lex_snippet(
      "async fn f(x: &⟦dyn Fn(u8) -> u8 + Sync⟧, ⟦(a, b)⟧: ⟦(u8, u8)⟧, y: [&u8; ⟦1 + 1⟧ * 2]) {}");
  Expansion e = expand_attribute(s->store, s->range, TokenRange{s->range.end, s->range.end, 0},
                                 InputTrees::Keep);
  ASSERT_FALSE(e.error) << e.error->message;
  Printed spelled;
  for (const PrintedToken& t : e.tokens) {
    TokenId last = t.whole_tree ? s->store[t.id].link : t.id;
    for (TokenId k = t.id; k <= last; ++k) spelled.push_back({k, Spacing::Alone});
  }
  std::string out = testing::tokens_text(s->store, spelled);
  EXPECT_NE(
      out.find("( x : & ' life0 ( dyn Fn ( u8 ) - > u8 + Sync ) , ⟦ ( a , b ) ⟧ : ⟦ ( u8 , u8 ) "
               "⟧ , y : [ & ' life1 u8 ; ( 1 + 1 ) * 2 ] )"),
      std::string::npos)
      << out;
}

}  // namespace
}  // namespace boxspring
