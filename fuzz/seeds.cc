// Makes the seed corpus of one fuzz target from Rust files, at run time, so
// that no corpus is kept in the repository:
//
//   fuzz_seeds TARGET OUT_DIR FILE...
//
// roundtrip:    each file of at most 8 KiB whole, and each top-level item.
// entry_text:   each function anywhere in a file, as `#[boxspring...] fn ...`
//               (its own boxspring attribute moved to the front, or a bare
//               `#[boxspring]` added), and again made `async` if it is not.
// entry_tokens: the same functions, in the token-array target's byte code,
//               and again as a declarative macro might hand them over, with
//               an inner attribute and invisible groups in their bodies.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_util.h"
#include "lex/lexer.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
#include "syntax/tree.h"

using namespace boxspring;

namespace {

constexpr size_t kMaxSeed = 8192;

struct File {
  std::string text;
  TokenStore store;
  SourceMap map;
  Tree tree;
  std::vector<Piece> top;
};

bool load(const char* path, File& f) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  f.text = s.str();
  Result<TokenRange> lexed = lex(f.text, f.store, f.map);
  if (!lexed.ok()) return false;
  Parser parser(f.store, f.tree, *lexed, Edition::E2021);
  if (!parse_whole(parser, [&] { return parser.parse_source_file(); }).ok()) return false;
  std::span<const Piece> top = parser.top_pieces();
  f.top.assign(top.begin(), top.end());
  return true;
}

// The source bytes a node was parsed from.
std::string_view source_of(File& f, NodeId node) {
  Printed printed;
  Printer(f.store, f.tree).print(node, printed);
  size_t begin = f.text.size(), end = 0;
  for (const PrintedToken& p : printed) {
    const SourceLocation& loc = f.map.locations[f.store[p.id].span];
    if (loc.line == 0) continue;  // supplied by the printer
    begin = std::min<size_t>(begin, loc.offset);
    end = std::max<size_t>(end, loc.offset + loc.length);
  }
  if (begin >= end) return {};
  return std::string_view(f.text).substr(begin, end - begin);
}

bool is_boxspring_attribute(std::string_view text) {
  return text.starts_with("#[boxspring") || text.starts_with("#[::boxspring") ||
         text.starts_with("#[ boxspring");
}

// The function as the attribute's input text: its boxspring attribute first.
std::string invocation(File& f, NodeId fn) {
  std::string_view whole = source_of(f, fn);
  for (NodeId attr : f.tree.children(fn, NodeKind::Attribute)) {
    std::string_view a = source_of(f, attr);
    if (!is_boxspring_attribute(a)) continue;
    size_t at = static_cast<size_t>(a.data() - whole.data());
    return std::string(a) + "\n" + std::string(whole.substr(0, at)) +
           std::string(whole.substr(at + a.size()));
  }
  return "#[boxspring]\n" + std::string(whole);
}

// The same invocation with `async` written into a function that has none
// (most of the project's functions), so that the seed reaches the rewriting;
// "" when it is async already.
std::string made_async(const std::string& text) {
  TokenStore store;
  SourceMap map;
  Result<TokenRange> lexed = lex(text, store, map);
  if (!lexed.ok()) return "";
  TokenId t = lexed->begin;
  auto skip_group = [&] {
    if (t < lexed->end && store[t].kind == TokenKind::GroupOpen) t = store[t].link + 1;
  };
  while (t + 1 < lexed->end && store.is_punct(t, '#')) {
    ++t;
    skip_group();
  }
  if (t < lexed->end && store.is_keyword(t, "pub")) {
    ++t;
    if (t < lexed->end && store[t].kind == TokenKind::GroupOpen &&
        store[t].delim == Delimiter::Parenthesis)
      skip_group();
  }
  if (t < lexed->end && store.is_keyword(t, "const")) ++t;
  if (t >= lexed->end || store.is_keyword(t, "async")) return "";
  size_t at = map.locations[store[t].span].offset;
  return text.substr(0, at) + "async " + text.substr(at);
}

// The item once more at the end of `store`, as a declarative macro would
// hand it over: an inner attribute leads its body, and the body's top-level
// tokens are wrapped `width` at a time in invisible groups (so a group may
// hold a `;`, or a statement's end and the next one's start), nested in a
// second one every third group. Empty when the item has no body.
TokenRange fragmented(TokenStore& store, TokenRange item, int width) {
  if (item.end <= item.begin) return {item.end, item.end, item.end_span};
  TokenId close = item.end - 1;
  if (store[close].kind != TokenKind::GroupClose || store[close].delim != Delimiter::Brace)
    return {item.end, item.end, item.end_span};
  TokenId open = store[close].link;
  TokenId begin = store.end();
  for (TokenId t = item.begin; t <= open; ++t) store.add_copy(t, store[t].spacing);
  store.add_punct('#', Spacing::Joint, kCallSite);
  store.add_punct('!', Spacing::Alone, kCallSite);
  TokenId bracket = store.open_group(Delimiter::Bracket, kCallSite, kCallSite, kCallSite);
  store.add_ident("allow", kCallSite);
  TokenId paren = store.open_group(Delimiter::Parenthesis, kCallSite, kCallSite, kCallSite);
  store.add_ident("unused", kCallSite);
  store.close_group(paren);
  store.close_group(bracket);
  int in_group = 0, groups = 0;
  std::vector<TokenId> opens;
  auto end_group = [&] {
    for (; !opens.empty(); opens.pop_back()) store.close_group(opens.back());
    in_group = 0;
  };
  for (TokenId t = open + 1; t < close;) {
    if (in_group == 0) {
      if (++groups % 3 == 0)
        opens.push_back(store.open_group(Delimiter::None, kCallSite, kCallSite, kCallSite));
      opens.push_back(store.open_group(Delimiter::None, kCallSite, kCallSite, kCallSite));
    }
    TokenId last = store[t].kind == TokenKind::GroupOpen ? store[t].link : t;
    for (; t <= last; ++t) store.add_copy(t, store[t].spacing);
    if (++in_group == width) end_group();
  }
  end_group();
  store.add_copy(close, store[close].spacing);
  return {begin, store.end(), item.end_span};
}

void functions(const Tree& tree, NodeId node, std::vector<NodeId>& out) {
  std::vector<NodeId> stack{node};
  while (!stack.empty()) {
    NodeId n = stack.back();
    stack.pop_back();
    if (tree.kind(n) == NodeKind::ItemFn) out.push_back(n);
    for (NodeId c : tree.children(n)) stack.push_back(c);
  }
}

void write(const std::string& dir, const std::string& name, std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kMaxSeed) return;
  std::ofstream(dir + "/" + name, std::ios::binary).write(bytes.data(), bytes.size());
}

std::string seed_name(std::string path, int index) {
  for (char& c : path)
    if (c == '/' || c == '.') c = '_';
  return path + "-" + std::to_string(index);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: fuzz_seeds roundtrip|entry_text|entry_tokens OUT_DIR FILE...\n", stderr);
    return 2;
  }
  std::string target = argv[1], dir = argv[2];
  if (target != "roundtrip" && target != "entry_text" && target != "entry_tokens") {
    std::fprintf(stderr, "fuzz_seeds: unknown target %s\n", target.c_str());
    return 2;
  }
  for (int a = 3; a < argc; ++a) {
    File f;
    if (!load(argv[a], f)) continue;  // not Rust on purpose
    int index = 0;
    if (target == "roundtrip") {
      write(dir, seed_name(argv[a], index++), f.text);
      for (const Piece& p : f.top) {
        if (!p.is_node()) continue;
        for (NodeId item : f.tree.children(p.node()))
          if (f.tree.kind(item) != NodeKind::Attribute)
            write(dir, seed_name(argv[a], index++), source_of(f, item));
      }
      continue;
    }
    std::vector<NodeId> fns;
    for (const Piece& p : f.top)
      if (p.is_node()) functions(f.tree, p.node(), fns);
    for (NodeId fn : fns) {
      std::string text = invocation(f, fn);
      for (const std::string& variant : {text, made_async(text)}) {
        if (variant.empty()) continue;
        if (target == "entry_text") {
          write(dir, seed_name(argv[a], index++), variant);
          continue;
        }
        TokenStore store;
        SourceMap map;
        Result<TokenRange> lexed = lex(variant, store, map);
        if (!lexed.ok()) continue;
        TokenRange item, args;
        fuzz::split_invocation(store, *lexed, item, args);
        write(dir, seed_name(argv[a], index++), fuzz::encode_tokens(store, item, args));
        for (int width : {1, 2}) {
          TokenRange wrapped = fragmented(store, item, width);
          if (wrapped.end > wrapped.begin)
            write(dir, seed_name(argv[a], index++), fuzz::encode_tokens(store, wrapped, args));
        }
      }
    }
  }
  return 0;
}
