// How the cost of one expansion grows with the size of the item: time and
// peak memory of the C entry (the call the proc macro makes) on generated
// functions, one dimension at a time.
//
//   scaling DIMENSION N     one call: prints "DIMENSION N SECONDS PEAK_HEAP_BYTES"
//   scaling --list          the dimensions, one a line
//   scaling --file PATH     one call per `#[boxspring]` item of a Rust file
//                           (the generated crate of `gen`): prints the count;
//                           run it under callgrind with
//                           --toggle-collect=boxspring_expand for the
//                           instructions per call of a realistic mix
//
// Memory is the peak of the bytes the core holds on the heap during the
// call, above what was held before it, counted by replacing the global
// allocation functions.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "bridge.h"
#include "lex/lexer.h"
#include "syntax/token.h"

namespace {
size_t g_live = 0;
size_t g_peak = 0;
}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  g_live += malloc_usable_size(p);
  g_peak = std::max(g_peak, g_live);
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  g_live -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

using namespace boxspring;

std::string numbered(int n, const std::function<std::string(int)>& one, std::string_view sep) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i) out.append(sep);
    out += one(i);
  }
  return out;
}

std::string s(int i) { return std::to_string(i); }

struct Dimension {
  const char* name;
  std::string (*item)(int n);
};

const Dimension kDimensions[] = {
    // Each parameter an elided reference: a lifetime per parameter.
    {"params", [](int n) {
       return "async fn f(" + numbered(n, [](int i) { return "a" + s(i) + ": &u8"; }, ", ") +
              ") {}";
     }},
    // One parameter, a tuple of elided references.
    {"refs", [](int n) {
       return "async fn f(a: (" + numbered(n, [](int) { return std::string("&u8"); }, ", ") +
              ")) {}";
     }},
    // Distinct declared lifetimes, each used by one parameter.
    {"lifetimes", [](int n) {
       return "async fn f<" + numbered(n, [](int i) { return "'l" + s(i); }, ", ") + ">(" +
              numbered(n, [](int i) { return "a" + s(i) + ": &'l" + s(i) + " u8"; }, ", ") +
              ") {}";
     }},
    {"type_params", [](int n) {
       return "async fn f<" + numbered(n, [](int i) { return "T" + s(i); }, ", ") + ">(" +
              numbered(n, [](int i) { return "a" + s(i) + ": T" + s(i); }, ", ") + ") {}";
     }},
    {"predicates", [](int n) {
       return "async fn f<T>(t: T) where " +
              numbered(n, [](int i) { return "T: From<[u8; " + s(i) + "]>"; }, ", ") + " {}";
     }},
    {"statements", [](int n) {
       return "async fn f(x: &u32) -> u32 { let mut v = *x; " +
              numbered(n, [](int i) { return "v = v.wrapping_add(" + s(i) + ");"; }, " ") +
              " v }";
     }},
};

// The bridge's input form of lexed tokens, every token its own span.
std::vector<BsToken> to_bridge(const TokenStore& store, TokenRange range, std::string& text) {
  std::vector<BsToken> out;
  out.reserve(range.end - range.begin);
  for (TokenId i = range.begin; i < range.end; ++i) {
    const Token& t = store[i];
    BsToken b{};
    b.span = b.group_span = i.index + 1;
    b.spacing = t.spacing == Spacing::Joint ? BS_JOINT : BS_ALONE;
    b.delim = static_cast<uint8_t>(t.delim);
    b.raw = t.raw;
    b.ch = static_cast<unsigned char>(t.ch);
    b.text_offset = static_cast<uint32_t>(text.size());
    b.text_len = t.len;
    text.append(store.text(t));
    constexpr uint8_t kinds[] = {BS_IDENT, BS_PUNCT, BS_LITERAL, BS_GROUP_OPEN, BS_GROUP_CLOSE};
    b.kind = kinds[static_cast<int>(t.kind)];
    out.push_back(b);
  }
  return out;
}

// The attribute `#[boxspring]` or `#[boxspring::boxspring]`, with or without
// arguments, at the `#` at `pos`; its arguments' range goes to `args`.
bool is_our_attribute(const TokenStore& store, TokenId pos, TokenId end, TokenRange& args) {
  if (pos + 1 >= end || !store.is_punct(pos, '#')) return false;
  const Token& group = store[pos + 1];
  if (group.kind != TokenKind::GroupOpen || group.delim != Delimiter::Bracket) return false;
  TokenId t = pos + 2;
  if (store.text(t) == "boxspring" && store.is_punct(t + 1, ':')) t += 3;
  if (store[t].kind != TokenKind::Ident || store.text(t) != "boxspring") return false;
  ++t;
  args = {t, t, kCallSite};
  if (store[t].kind == TokenKind::GroupOpen) args = {t + 1, store[t].link, kCallSite};
  return true;
}

// Every annotated item of the stream [pos, end), looking into brace groups
// (modules, impl blocks): the item runs from after the attribute through
// the first brace group at its level, the body.
void find_items(const TokenStore& store, TokenId pos, TokenId end,
                std::vector<std::pair<TokenRange, TokenRange>>& found) {
  while (pos < end) {
    TokenRange args;
    if (is_our_attribute(store, pos, end, args)) {
      TokenId item = store[pos + 1].link + 1, t = item;
      while (t < end &&
             !(store[t].kind == TokenKind::GroupOpen && store[t].delim == Delimiter::Brace))
        t = store[t].kind == TokenKind::GroupOpen ? store[t].link + 1 : t + 1;
      if (t >= end) return;
      found.push_back({{item, store[t].link + 1, kCallSite}, args});
      pos = store[t].link + 1;
      continue;
    }
    const Token& tok = store[pos];
    if (tok.kind == TokenKind::GroupOpen) {
      if (tok.delim == Delimiter::Brace) find_items(store, pos + 1, tok.link, found);
      pos = tok.link + 1;
    } else {
      ++pos;
    }
  }
}

int expand_file(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "scaling: cannot read %s\n", path);
    return 2;
  }
  std::string source;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) source.append(buf, n);
  std::fclose(f);
  TokenStore store;
  SourceMap map;
  Result<TokenRange> range = lex(source, store, map);
  if (!range.ok()) {
    std::fprintf(stderr, "scaling: %s does not lex: %s\n", path, range.error().message.c_str());
    return 2;
  }
  std::vector<std::pair<TokenRange, TokenRange>> items;
  find_items(store, range->begin, range->end, items);
  // Converted before any call, so that the calls are all that is measured.
  struct Call {
    std::vector<BsToken> tokens;
    std::string text;
    size_t item_len;
  };
  std::vector<Call> calls(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    calls[i].tokens = to_bridge(store, items[i].first, calls[i].text);
    calls[i].item_len = calls[i].tokens.size();
    std::vector<BsToken> args = to_bridge(store, items[i].second, calls[i].text);
    calls[i].tokens.insert(calls[i].tokens.end(), args.begin(), args.end());
  }
  int faults = 0;
  for (Call& c : calls) {
    BsOutput out{};
    boxspring_expand(c.tokens.data(), sizeof(BsToken), c.item_len, c.tokens.size() - c.item_len,
                     c.text.data(), c.text.size(), &out);
    faults += out.status != 0;
    boxspring_free(&out);
  }
  std::printf("%zu calls, %d faults\n", calls.size(), faults);
  return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--file") return expand_file(argv[2]);
  if (argc == 2 && std::string_view(argv[1]) == "--list") {
    for (const Dimension& d : kDimensions) std::puts(d.name);
    return 0;
  }
  if (argc != 3) {
    std::fputs("usage: scaling DIMENSION N | scaling --list | scaling --file PATH\n", stderr);
    return 2;
  }
  auto found = std::find_if(std::begin(kDimensions), std::end(kDimensions),
                            [&](const Dimension& d) { return argv[1] == std::string_view(d.name); });
  if (found == std::end(kDimensions)) {
    std::fprintf(stderr, "scaling: no dimension %s\n", argv[1]);
    return 2;
  }
  int n = std::atoi(argv[2]);
  std::string source = found->item(n);
  std::string text;
  std::vector<BsToken> tokens;
  {
    TokenStore store;
    SourceMap map;
    Result<TokenRange> range = lex(source, store, map);
    if (!range.ok()) {
      std::fprintf(stderr, "scaling: generated item does not lex: %s\n",
                   range.error().message.c_str());
      return 2;
    }
    tokens = to_bridge(store, *range, text);
  }
  size_t before = g_live;
  g_peak = g_live;
  auto start = std::chrono::steady_clock::now();
  BsOutput out{};
  boxspring_expand(tokens.data(), sizeof(BsToken), tokens.size(), 0, text.data(), text.size(),
                   &out);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  size_t peak = g_peak - before;
  int status = out.status;
  if (status != 0)
    std::fprintf(stderr, "scaling: fault: %.*s\n", static_cast<int>(out.text_len), out.text);
  boxspring_free(&out);
  std::printf("%s %d %.6f %zu\n", found->name, n, seconds, peak);
  return status == 0 ? 0 : 1;
}
