// Deep nesting must end in a result or one clear error, never in a stack
// overflow, on a thread with the 8 MiB stack that a macro expansion may get.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "entry.h"
#include "test_util.h"

namespace boxspring {
namespace {

using testing::repeat;

void run_on_8mib_stack(std::function<void()> body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Expands `item` and returns "ok" or the error message, with " @end" added
// when the error is not at a token of the item.
std::string expand(const std::string& item) {
  testing::Snippet s;
  Result<TokenRange> range = lex(item, s.store, s.map);
  if (!range.ok()) return "lex error: " + std::string(range.error().message);
  TokenRange args{range->end, range->end, kCallSite};
  Expansion e = expand_attribute(s.store, *range, args);
  if (e.error)
    return e.error->span == kCallSite ? std::string(e.error->message) + " @end"
                                      : std::string(e.error->message);
  return "ok";
}

// Four times the depth at which rustc itself runs out of stack, for each
// kind of nesting; an `else if` chain is no nesting at all to the reader.
TEST(Nesting, FourTimesRustcsOwnLimitsExpand) {
  struct Case {
    const char* name;
    std::string item;
  };
  const Case cases[] = {
      {"blocks", "async fn f() { " + repeat("{ ", 4 * 779) + repeat("} ", 4 * 779) + "}"},
      {"else if chain",
       "async fn f(a: bool) { if a {} " + repeat("else if a {} ", 100000) + "else {} }"},
      {"parentheses",
       "async fn f() -> u8 { " + repeat("(", 4 * 1183) + "1" + repeat(")", 4 * 1183) + " }"},
      {"closures", "async fn f() { let _ = " + repeat("|| ", 4 * 1183) + "1; }"},
      {"references in a parameter", "async fn f(x: " + repeat("&", 4 * 2937) + "u8) {}"},
      {"token groups in a macro call",
       "async fn f() { m!" + repeat("(", 4 * 10582) + repeat(")", 4 * 10582) + "; }"},
  };
  for (const Case& c : cases) {
    std::string result;
    run_on_8mib_stack([&] { result = expand(c.item); });
    EXPECT_EQ(result, "ok") << c.name;
  }
}

// The rewriting's own steps (bounds on `impl Trait`, lifetimes in generic
// arguments and object bounds, a typed receiver's type) walk as deep as the
// parser reads.
TEST(Nesting, BoundedTypesAndReceiversWalkDeep) {
  constexpr int kDepth = 10000;
  const std::string cases[] = {
      "async fn f(x: " + repeat("impl A<B = ", kDepth) + "u8" + repeat(">", kDepth) + ") {}",
      "async fn f(x: " + repeat("Box<dyn A<'_, ", kDepth) + "u8" + repeat("> + '_>", kDepth) +
          ") {}",
      "async fn f(x: " + repeat("*const impl A<", kDepth) + "u8" + repeat(">", kDepth) + ") {}",
      "async fn f(self: " + repeat("Box<", kDepth) + "&Self" + repeat(">", kDepth) + ") {}",
  };
  for (const std::string& item : cases) {
    std::string result;
    run_on_8mib_stack([&] { result = expand(item); });
    EXPECT_EQ(result, "ok") << item.substr(0, 40);
  }
}

// Far past the stack a parse gets: one error at a token, never an
// overflow, both when the toolkit reads the input and in the attribute's
// item (on the stack an expansion gets).
TEST(Nesting, PastTheStackOneError) {
  for (const testing::DeepInput& deep : testing::deep_inputs()) {
    if (deep.step) {
      std::string got = testing::parse_dump(deep.source, deep.step);
      EXPECT_EQ(got.rfind("error: nesting too deep @", 0), 0u)
          << deep.what << ": " << got.substr(0, 80);
    }
    if (deep.item.empty()) continue;
    std::string result;
    run_on_8mib_stack([&] { result = expand(deep.item); });
    EXPECT_EQ(result, "nesting too deep") << deep.what;
  }
}

// The error is at the token that opens the level where the stack ran short:
// the `mod` of an item, not somewhere inside it.
TEST(Nesting, RefusedAtTheLevelThatRanShort) {
  std::string got =
      testing::parse_dump(repeat("mod a { ", 100000) + repeat("}", 100000), &Parser::parse_items);
  ASSERT_EQ(got.rfind("error: nesting too deep @1:", 0), 0u) << got.substr(0, 80);
  EXPECT_EQ((std::stoul(got.substr(got.find(':', 24) + 1)) - 1) % 8, 0u) << got;
}

TEST(Nesting, LongFlatChainsAreFine) {
  // Long but shallow: a sum of 100,000 terms and as many statements.
  std::string sum = "async fn f() -> u64 { 0" + repeat(" + 1", 100000) + " }";
  std::string stmts = "async fn f() { " + repeat("let x = 1; ", 100000) + "}";
  std::string param = "async fn f(x: [u8; 0" + repeat(" + 1", 100000) + "]) {}";
  std::string r1, r2, r3;
  run_on_8mib_stack([&] {
    r1 = expand(sum);
    r2 = expand(stmts);
    r3 = expand(param);
  });
  EXPECT_EQ(r1, "ok");
  EXPECT_EQ(r2, "ok");
  EXPECT_EQ(r3, "ok");
}

TEST(Nesting, ModerateDepthExpands) {
  std::string item = "async fn f(x: &" + repeat("Option<", 60) + "&u8" + repeat(">", 60) +
                     ") -> u8 { " + repeat("(", 60) + "1" + repeat(")", 60) + " }";
  std::string result;
  run_on_8mib_stack([&] { result = expand(item); });
  EXPECT_EQ(result, "ok");
}

}  // namespace
}  // namespace boxspring
