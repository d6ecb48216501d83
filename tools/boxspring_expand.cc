// boxspring-expand: runs the attribute over a whole Rust source file as the
// compiler would, and prints the file with every `#[boxspring]` function
// replaced by its expansion.
//
//   boxspring-expand [--parse | --roundtrip] [--edition 2015|2018|2021|2024] [--fmt] [FILE]
//
// --parse      only parse the file; report the first error.
// --roundtrip  parse, print the tree, and check that the printed tokens are
//              the input tokens (a joint character may print alone, as the
//              printer ends every operator with an alone character).
// --fmt        pass the text through rustfmt when it is on PATH.
//
// Exit status: 0 success, 1 an error in the input (or a round-trip
// difference), 2 an internal fault or a bad command line.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "entry.h"
#include "lex/lexer.h"
#include "render.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
#include "syntax/tree.h"
#include "syntax/views.h"

namespace boxspring::tool {
namespace {

constexpr char kUsage[] =
    "usage: boxspring-expand [--parse | --roundtrip] [--edition 2015|2018|2021|2024] [--fmt] "
    "[FILE]\n";

enum class Mode { Expand, Parse, Roundtrip };

struct Options {
  Mode mode = Mode::Expand;
  uint16_t edition = 2021;
  bool fmt = false;
  std::string file;  // empty: standard input
};

bool parse_options(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--parse") {
      o.mode = Mode::Parse;
    } else if (a == "--roundtrip") {
      o.mode = Mode::Roundtrip;
    } else if (a == "--fmt") {
      o.fmt = true;
    } else if (a == "--edition" || a.rfind("--edition=", 0) == 0) {
      std::string v = a == "--edition" ? (++i < argc ? argv[i] : "") : a.substr(10);
      if (v != "2015" && v != "2018" && v != "2021" && v != "2024") return false;
      o.edition = static_cast<uint16_t>(std::stoi(v));
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (a.size() > 1 && a[0] == '-') {
      return false;
    } else if (o.file.empty()) {
      o.file = a;
    } else {
      return false;
    }
  }
  return true;
}

Edition parser_edition(uint16_t e) {
  switch (e) {
    case 2015: return Edition::E2015;
    case 2018: return Edition::E2018;
    case 2024: return Edition::E2024;
    default: return Edition::E2021;
  }
}

// ---------------------------------------------------------------------------
// Diagnostics in the compiler's layout.

struct Source {
  std::string name;
  std::string text;
  SourceMap map;
};

void print_diagnostic(const Source& src, std::string_view message, SpanId span,
                      std::string_view level = "error") {
  std::string out = std::string(level) + ": " + std::string(message) + "\n";
  if (span == kCallSite || span >= src.map.locations.size() || src.map.locations[span].line == 0) {
    out += " --> " + src.name + "\n";
    std::fputs(out.c_str(), stderr);
    return;
  }
  const SourceLocation& loc = src.map.locations[span];
  std::string line_no = std::to_string(loc.line);
  std::string pad(line_no.size(), ' ');
  out += pad + "--> " + src.name + ":" + line_no + ":" + std::to_string(loc.column) + "\n";
  size_t begin = std::min<size_t>(loc.offset, src.text.size());
  while (begin > 0 && src.text[begin - 1] != '\n') --begin;
  size_t end = src.text.find('\n', loc.offset);
  if (end == std::string::npos) end = src.text.size();
  if (end > begin && src.text[end - 1] == '\r') --end;
  // Tabs show as four spaces, so the caret lines up in any terminal.
  std::string shown, marks;
  size_t span_end = std::min<size_t>(end, static_cast<size_t>(loc.offset) + loc.length);
  for (size_t i = begin; i < end; ++i) {
    auto b = static_cast<unsigned char>(src.text[i]);
    if ((b & 0xC0) == 0x80) {
      shown += src.text[i];
      continue;
    }
    int width = b == '\t' ? 4 : 1;
    if (b == '\t') {
      shown += "    ";
    } else {
      shown += src.text[i];
    }
    char mark = i < loc.offset ? ' ' : (i < span_end || i == loc.offset) ? '^' : 0;
    if (mark) marks.append(static_cast<size_t>(width), mark);
  }
  if (marks.find('^') == std::string::npos) marks += '^';  // at the end of the line
  out += pad + " |\n";
  out += line_no + " | " + shown + "\n";
  out += pad + " | " + marks + "\n";
  std::fputs(out.c_str(), stderr);
}

// ---------------------------------------------------------------------------
// Finding the attribute

// Identifiers and punctuation of a token run, written together: `a::b`.
std::string plain_text(const TokenStore& store, TokenId first, TokenId last) {
  std::string s;
  for (TokenId id = first; id <= last; ++id) {
    const Token& t = store[id];
    if (t.kind == TokenKind::Punct) {
      s += t.ch;
    } else if (t.kind == TokenKind::Ident) {
      s.append(store.text(id));
    } else {
      s += '?';
    }
  }
  return s;
}

struct Invocation {
  TokenId first, last;            // the item, attribute included
  TokenId attr_first, attr_last;  // the `#[boxspring...]` attribute
  TokenId args_open = kNoToken;   // the argument group, if any
  bool key_value = false;         // `#[boxspring = ...]`
};

// Is `attr` an outer `#[boxspring]` / `#[boxspring::boxspring]` attribute?
bool read_attribute(const TokenStore& store, Tree& tree, NodeId attr, Invocation& inv) {
  AttributeView view(tree, store, attr);
  if (view.inner() || view.path() == kNoNode) return false;
  NodeView path(tree, store, view.path());
  TokenId a = path.first_token(), b = path.last_token();
  if (a == kNoToken) return false;
  std::string name = plain_text(store, a, b);
  if (name != "boxspring" && name != "boxspring::boxspring" && name != "::boxspring::boxspring") {
    return false;
  }
  inv.args_open = view.args();
  inv.key_value = view.key_value();
  inv.attr_first = view.first_token();
  inv.attr_last = view.last_token();
  return true;
}

// Every item carrying the attribute, in source order: functions, and any
// other item, which the attribute then refuses as the compiler would show. The body of
// such a function is not searched: its expansion is the compiler's next step.
std::vector<Invocation> find_invocations(const TokenStore& store, Tree& tree,
                                         std::span<const Piece> top) {
  std::vector<Invocation> found;
  std::vector<NodeId> stack;
  for (const Piece& p : top) {
    if (p.is_node()) stack.push_back(p.node());
  }
  while (!stack.empty()) {
    NodeId n = stack.back();
    stack.pop_back();
    if (node_kind_name(tree.kind(n)).starts_with("Item")) {
      Invocation inv{};
      bool matched = false;
      for (NodeId attr : tree.children(n, NodeKind::Attribute)) {
        if (read_attribute(store, tree, attr, inv)) {
          matched = true;
          break;
        }
        inv = Invocation{};
      }
      if (matched) {
        NodeView item(tree, store, n);
        inv.first = item.first_token();
        inv.last = item.last_token();
        found.push_back(inv);
        continue;
      }
    }
    for (NodeId child : tree.children(n)) stack.push_back(child);
  }
  std::sort(found.begin(), found.end(),
            [](const Invocation& a, const Invocation& b) { return a.first < b.first; });
  return found;
}

// Appends copies of tokens [begin, end) of `from` to `to`: text copied,
// groups linked anew, spans kept, each copy its own origin.
void copy_tokens(const TokenStore& from, TokenId begin, TokenId end, TokenStore& to) {
  std::vector<TokenId> opens;
  for (TokenId id = begin; id < end; ++id) {
    Token t = from[id];
    if (t.kind == TokenKind::Ident || t.kind == TokenKind::Literal) {
      t.text = to.add_text(from.text(id));
    }
    t.origin = to.end();
    if (t.kind == TokenKind::GroupOpen) {
      t.link = kNoToken;
      opens.push_back(to.end());
    } else if (t.kind == TokenKind::GroupClose) {
      TokenId open = opens.back();
      opens.pop_back();
      t.link = open;
      to[open].link = to.end();
    }
    to.push(t);
  }
}

// ---------------------------------------------------------------------------
// Modes

std::string describe(const TokenStore& store, TokenId id) {
  const Token& t = store[id];
  switch (t.kind) {
    case TokenKind::Ident: return (t.raw ? "r#" : "") + std::string(store.text(id));
    case TokenKind::Literal:
      return store.is_created_string(id) ? quote_string(store.text(id))
                                         : std::string(store.text(id));
    case TokenKind::Punct: return std::string(1, t.ch);
    case TokenKind::GroupOpen:
      return t.delim == Delimiter::Parenthesis ? "("
             : t.delim == Delimiter::Bracket   ? "["
             : t.delim == Delimiter::Brace     ? "{"
                                               : "(invisible group)";
    case TokenKind::GroupClose:
      return t.delim == Delimiter::Parenthesis ? ")"
             : t.delim == Delimiter::Bracket   ? "]"
             : t.delim == Delimiter::Brace     ? "}"
                                               : "(end of invisible group)";
  }
  return "?";
}

bool same_token(const TokenStore& store, TokenId a, TokenId b) {
  const Token& x = store[a];
  const Token& y = store[b];
  if (x.kind != y.kind) return false;
  switch (x.kind) {
    case TokenKind::Ident: return x.raw == y.raw && store.text(a) == store.text(b);
    case TokenKind::Literal:
      return store.is_created_string(a) == store.is_created_string(b) &&
             store.text(a) == store.text(b);
    case TokenKind::Punct: return x.ch == y.ch;
    default: return x.delim == y.delim;
  }
}

int roundtrip(Source& src, TokenStore& store, Tree& tree, const Parser& parser, TokenRange in) {
  Printed printed;
  Printer printer(store, tree);
  printer.print_pieces(parser.top_pieces(), printed);
  size_t i = 0;
  TokenId j = in.begin;
  for (; i < printed.size() && j < in.end; ++i, ++j) {
    TokenId p = printed[i].id;
    if (!same_token(store, p, j)) {
      print_diagnostic(src,
                       "round trip: the input has `" + describe(store, j) +
                           "` here, the printed tokens have `" + describe(store, p) + "`",
                       store[j].span);
      if (store[p].span != store[j].span) {
        print_diagnostic(src, "the printed token came from here", store[p].span, "note");
      }
      return 1;
    }
    if (store[j].kind == TokenKind::Punct && store[j].spacing == Spacing::Alone &&
        printed[i].spacing == Spacing::Joint) {
      print_diagnostic(src,
                       "round trip: `" + describe(store, j) +
                           "` stands alone in the input but is printed joint to the next "
                           "character",
                       store[j].span);
      return 1;
    }
  }
  if (i < printed.size()) {
    print_diagnostic(src,
                     "round trip: the printed tokens go on past the input with `" +
                         describe(store, printed[i].id) + "`",
                     store[printed[i].id].span);
    return 1;
  }
  if (j < in.end) {
    print_diagnostic(src, "round trip: the printed tokens end before `" + describe(store, j) + "`",
                     store[j].span);
    return 1;
  }
  return 0;
}

std::string run_rustfmt(const std::string& text, uint16_t edition) {
  if (std::system("command -v rustfmt >/dev/null 2>&1") != 0) return text;
  char path[] = "/tmp/boxspring-expand-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return text;
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  std::string formatted;
  int status = -1;
  if (written) {
    std::string cmd = "rustfmt --edition " + std::to_string(edition) + " < " + path;
    if (FILE* pipe = ::popen(cmd.c_str(), "r")) {
      char buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) formatted.append(buf, n);
      status = ::pclose(pipe);
    }
  }
  ::unlink(path);
  if (status != 0) {
    std::fputs("warning: rustfmt could not format the output; printing it unformatted\n", stderr);
    return text;
  }
  return formatted;
}

int run(const Options& opt) {
  Source src;
  src.name = opt.file.empty() ? "<stdin>" : opt.file;
  if (opt.file.empty()) {
    src.text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(opt.file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "error: cannot read %s: %s\n", opt.file.c_str(), std::strerror(errno));
      return 1;
    }
    src.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  TokenStore store;
  Result<TokenRange> lexed = lex(src.text, store, src.map, LexOptions{opt.edition});
  if (!lexed.ok()) {
    print_diagnostic(src, lexed.error().message, lexed.error().span);
    return 1;
  }
  TokenRange range = *lexed;
  Tree tree;
  Parser parser(store, tree, range, parser_edition(opt.edition));
  Status parsed = parse_whole(parser, [&] { return parser.parse_source_file(); });
  if (!parsed.ok()) {
    print_diagnostic(src, parsed.error().message, parsed.error().span);
    return 1;
  }
  if (opt.mode == Mode::Parse) return 0;
  if (opt.mode == Mode::Roundtrip) return roundtrip(src, store, tree, parser, range);

  std::vector<Invocation> invocations = find_invocations(store, tree, parser.top_pieces());
  std::vector<std::unique_ptr<TokenStore>> stores;  // one per invocation, alive while printing
  std::vector<RenderItem> out;
  int status = 0;
  TokenId pos = range.begin;
  for (const Invocation& inv : invocations) {
    // The attribute as a whole stands for the call site of its invocation.
    const SourceLocation& hash = src.map.locations[store[inv.attr_first].span];
    const SourceLocation& close = src.map.locations[store[inv.attr_last].span];
    SourceLocation whole = hash;
    whole.length = close.offset + close.length - hash.offset;
    SpanId call_site = src.map.add(whole);
    if (inv.key_value) {
      print_diagnostic(src, "key-value macro attributes are not supported", call_site);
      status = 1;
      continue;
    }

    auto& inv_store = *stores.emplace_back(std::make_unique<TokenStore>());
    copy_tokens(store, inv.first, inv.attr_first, inv_store);
    copy_tokens(store, inv.attr_last + 1, inv.last + 1, inv_store);
    TokenRange item{0, inv_store.size(), kCallSite};
    if (inv.args_open != kNoToken) {
      copy_tokens(store, inv.args_open + 1, store[inv.args_open].link, inv_store);
    }
    TokenRange args{item.end, inv_store.size(), kCallSite};
    Expansion e = expand_attribute(inv_store, item, args);
    if (e.fault) {
      std::fprintf(stderr, "error: internal fault: %s\n", e.fault->message.c_str());
      return 2;
    }
    if (e.error) {
      SpanId span = e.error->span;
      print_diagnostic(src, e.error->message, span == kCallSite ? call_site : span);
      status = 1;
      continue;
    }
    for (TokenId id = pos; id < inv.first; ++id) out.push_back({&store, id, store[id].spacing});
    for (const PrintedToken& t : e.tokens) out.push_back({&inv_store, t.id, t.spacing});
    pos = inv.last + 1;
  }
  if (status != 0) return status;
  for (TokenId id = pos; id < range.end; ++id) out.push_back({&store, id, store[id].spacing});
  std::string text = render(out);
  if (opt.fmt) text = run_rustfmt(text, opt.edition);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace
}  // namespace boxspring::tool

// The whole tool. The cargo-built binary (`boxspring_expand.rs`) links this
// file in and calls it; the CMake build gives it a `main` of its own.
extern "C" int boxspring_expand_main(int argc, char** argv) {
  boxspring::tool::Options options;
  if (!boxspring::tool::parse_options(argc, argv, options)) {
    std::fputs(boxspring::tool::kUsage, stderr);
    return 2;
  }
  try {
    return boxspring::tool::run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: internal fault: %s\n", e.what());
    return 2;
  }
}

#ifndef BOXSPRING_EXPAND_NO_MAIN
int main(int argc, char** argv) { return boxspring_expand_main(argc, argv); }
#endif
