// boxspring-expand: runs the attribute over a Rust source file, or a whole
// crate, as the compiler would, and prints it with every `#[boxspring]`
// function replaced by its expansion. `options.cc` has the command line and
// its help (`--help`).
//
// For a crate root, each `mod name;` is followed to its file, which is lexed
// and parsed on its own (diagnostics name it) and printed in place as
// `mod name { ... }`.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "entry.h"
#include "lex/lexer.h"
#include "options.h"
#include "render.h"
#include "roundtrip.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
#include "syntax/tree.h"
#include "syntax/views.h"

namespace boxspring::tool {
namespace {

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

// Calls `visit` on every node under `top`, depth first; `visit` returns
// whether to go on into the node's children.
template <class Visit>
void walk_nodes(const Tree& tree, std::span<const Piece> top, Visit visit) {
  std::vector<NodeId> stack;
  for (const Piece& p : top) {
    if (p.is_node()) stack.push_back(p.node());
  }
  while (!stack.empty()) {
    NodeId n = stack.back();
    stack.pop_back();
    if (!visit(n)) continue;
    for (NodeId child : tree.children(n)) stack.push_back(child);
  }
}

// Every item carrying the attribute, in source order: functions, and any
// other item, which the attribute then refuses as the compiler would show. The body of
// such a function is not searched: its expansion is the compiler's next step.
std::vector<Invocation> find_invocations(const TokenStore& store, Tree& tree,
                                         std::span<const Piece> top) {
  std::vector<Invocation> found;
  walk_nodes(tree, top, [&](NodeId n) {
    if (!node_kind_name(tree.kind(n)).starts_with("Item")) return true;
    Invocation inv{};
    for (NodeId attr : tree.children(n, NodeKind::Attribute)) {
      if (read_attribute(store, tree, attr, inv)) {
        NodeView item(tree, store, n);
        inv.first = item.first_token();
        inv.last = item.last_token();
        found.push_back(inv);
        return false;
      }
      inv = Invocation{};
    }
    return true;
  });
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

// Printing changes a few things by design, none of which changes the code's
// meaning (roundtrip.h lists them). The round trip notes each of these as the
// same meaning and fails only on a real difference.
int roundtrip(Source& src, TokenStore& store, Tree& tree, const Parser& parser, TokenRange in) {
  Printed printed;
  Printer printer(store, tree);
  printer.print_pieces(parser.top_pieces(), printed);
  RoundTrip r = compare_round_trip(toks_of(store, in), toks_of(store, printed));
  auto input = [&](size_t i) { return TokenId{in.begin.index + static_cast<uint32_t>(i)}; };
  for (const Normalised& n : r.normalised) {
    TokenId at = input(n.at);
    std::string what;
    switch (n.what) {
      case Normalisation::EmptyGenerics: what = "an empty `<>` is left out"; break;
      case Normalisation::EmptyWhere: what = "a `where` with nothing after it is left out"; break;
      case Normalisation::LifetimesFirst:
        what = "the lifetimes are printed before the other parameters";
        break;
      case Normalisation::SplitCloser:
        what = "`>" + describe(store, at + 1) + "` is printed as separate characters";
        break;
    }
    print_diagnostic(src, "round trip: same meaning: " + what, store[at].span, "note");
  }
  const Difference& d = r.difference;
  switch (d.kind) {
    case Difference::None: return 0;
    case Difference::Token: {
      TokenId j = input(d.input);
      if (d.printed == printed.size()) {
        print_diagnostic(src,
                         "round trip: the printed tokens end before `" + describe(store, j) + "`",
                         store[j].span);
        return 1;
      }
      TokenId p = printed[d.printed].id;
      if (d.input == static_cast<size_t>(in.end - in.begin)) {
        print_diagnostic(
            src,
            "round trip: the printed tokens go on past the input with `" + describe(store, p) + "`",
            store[p].span);
        return 1;
      }
      print_diagnostic(src,
                       "round trip: the input has `" + describe(store, j) +
                           "` here, the printed tokens have `" + describe(store, p) + "`",
                       store[j].span);
      if (store[p].span != store[j].span) {
        print_diagnostic(src, "the printed token came from here", store[p].span, "note");
      }
      return 1;
    }
    case Difference::JointGained:
    case Difference::SpacingChanged: {
      TokenId j = input(d.input);
      print_diagnostic(src,
                       "round trip: `" + describe(store, j) +
                           (d.kind == Difference::JointGained
                                ? "` stands alone in the input but is printed joint to the next "
                                  "character"
                                : "` is joint to the next character in the input but printed "
                                  "alone"),
                       store[j].span);
      return 1;
    }
    case Difference::PrintedLonger:
      print_diagnostic(src,
                       "round trip: the printed tokens go on past the input with `" +
                           describe(store, printed[d.printed].id) + "`",
                       store[printed[d.printed].id].span);
      return 1;
    case Difference::InputLonger: {
      TokenId j = input(d.input);
      print_diagnostic(src,
                       "round trip: the printed tokens end before `" + describe(store, j) + "`",
                       store[j].span);
      return 1;
    }
  }
  return 1;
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

// ---------------------------------------------------------------------------
// Places the tool cannot expand, each told with a note, so that nothing is
// left unexpanded silently.

// The span of tokens [first, last] of `src`, as one location.
SpanId cover(Source& src, const TokenStore& store, TokenId first, TokenId last) {
  SourceLocation whole = src.map.locations[store[first].span];
  const SourceLocation& end = src.map.locations[store[last].span];
  whole.length = end.offset + end.length - whole.offset;
  return src.map.add(whole);
}

bool is_word(const TokenStore& store, TokenId id, std::string_view word) {
  return id != kNoToken && store[id].kind == TokenKind::Ident && !store[id].raw &&
         store.text(id) == word;
}

// The first `boxspring` among tokens [first, last], or kNoToken.
TokenId find_boxspring(const TokenStore& store, TokenId first, TokenId last) {
  for (TokenId id = first; id <= last; ++id) {
    if (is_word(store, id, "boxspring")) return id;
  }
  return kNoToken;
}

struct Note {
  TokenId first, last;
  std::string message;
};

// `#[cfg_attr(condition, boxspring)]`: whether it applies is the compiler's
// to decide.
void note_cfg_attr(const TokenStore& store, Tree& tree, NodeId attr, std::vector<Note>& notes) {
  NodeId path = kNoNode;
  for (const Piece& p : tree.pieces(attr)) {
    if (p.is_node() && tree.kind(p.node()) == NodeKind::Path && path == kNoNode) {
      path = p.node();
    } else if (path != kNoNode && p.kind == Piece::Kind::Tree &&
               store[p.token()].kind == TokenKind::GroupOpen) {
      TokenId a = NodeView(tree, store, path).first_token(),
              b = NodeView(tree, store, path).last_token();
      if (a == kNoToken || plain_text(store, a, b) != "cfg_attr") return;
      if (find_boxspring(store, p.token(), store[p.token()].link) == kNoToken) return;
      notes.push_back({NodeView(tree, store, attr).first_token(),
                       NodeView(tree, store, attr).last_token(),
                       "`boxspring` under `cfg_attr` is left unexpanded: the tool does not "
                       "evaluate conditions"});
      return;
    }
  }
}

// `use boxspring::boxspring as other;`, `use boxspring as bs;` and
// `extern crate boxspring as bs;`: the tool knows the attribute by its own
// names only.
void note_rename(const TokenStore& store, TokenId first, TokenId last, std::vector<Note>& notes) {
  for (TokenId id = first; id + 2 <= last; ++id) {
    TokenId as = id + 1, name = id + 2;
    if (!is_word(store, id, "boxspring") || !is_word(store, as, "as") ||
        store[name].kind != TokenKind::Ident || is_word(store, name, "_") ||
        is_word(store, name, "boxspring")) {
      continue;
    }
    bool attribute = id > first && store.is_punct(id - 1, ':');
    std::string renamed(store.text(name));
    notes.push_back({id, name,
                     attribute ? "`boxspring` is imported as `" + renamed + "`: `#[" + renamed +
                                     "]` is left unexpanded"
                               : "the `boxspring` crate is imported as `" + renamed + "`: `#[" +
                                     renamed + "::boxspring]` is left unexpanded"});
  }
}

// A `macro_rules!` whose rules write `boxspring`, or a macro call given it:
// the items they make exist only once the compiler has expanded them.
void note_macro(const TokenStore& store, Tree& tree, NodeId node, std::vector<Note>& notes) {
  NodeId path = kNoNode;
  TokenId bang = kNoToken, name = kNoToken;
  for (const Piece& p : tree.pieces(node)) {
    if (p.is_node() && tree.kind(p.node()) == NodeKind::Path && path == kNoNode) {
      path = p.node();
    } else if (path != kNoNode && p.is_token() && store.is_punct(p.token(), '!')) {
      bang = p.token();
    } else if (bang != kNoToken && p.is_token() && store[p.token()].kind == TokenKind::Ident) {
      name = p.token();
    } else if (bang != kNoToken && p.kind == Piece::Kind::Tree &&
               store[p.token()].kind == TokenKind::GroupOpen) {
      if (find_boxspring(store, p.token(), store[p.token()].link) == kNoToken) return;
      TokenId a = NodeView(tree, store, path).first_token(),
              b = NodeView(tree, store, path).last_token();
      std::string macro = plain_text(store, a, b);
      if (macro == "macro_rules" && name != kNoToken) {
        notes.push_back({a, name,
                         "the items that `" + std::string(store.text(name)) +
                             "!` makes with `boxspring` are left unexpanded: the tool does not "
                             "expand macros"});
      } else {
        notes.push_back({a, bang,
                         "`" + macro +
                             "!` is given `boxspring`: what it makes is left unexpanded, as the "
                             "tool does not expand macros"});
      }
      return;
    }
  }
}

void note_unexpandable(Source& src, const TokenStore& store, Tree& tree,
                       std::span<const Piece> top) {
  std::vector<Note> notes;
  walk_nodes(tree, top, [&](NodeId n) {
    switch (tree.kind(n)) {
      case NodeKind::Attribute: note_cfg_attr(store, tree, n, notes); break;
      case NodeKind::ItemUse:
      case NodeKind::ItemExternCrate: {
        TokenId a = NodeView(tree, store, n).first_token(),
                b = NodeView(tree, store, n).last_token();
        if (a != kNoToken) note_rename(store, a, b, notes);
        break;
      }
      case NodeKind::ItemMacro:
      case NodeKind::MacroCall: note_macro(store, tree, n, notes); break;
      default: break;
    }
    return true;
  });
  std::sort(notes.begin(), notes.end(),
            [](const Note& a, const Note& b) { return a.first < b.first; });
  for (const Note& note : notes) {
    print_diagnostic(src, note.message, cover(src, store, note.first, note.last), "note");
  }
}

// ---------------------------------------------------------------------------
// Module files, for a crate root.

namespace fs = std::filesystem;

// A `mod name;` and the file that holds the module.
struct ModuleDecl {
  TokenId first;      // the item's first token, attributes included
  TokenId semicolon;  // its `;`
  TokenId name;
  fs::path file;  // empty: no file found
  fs::path tried;
  bool mod_rs;  // the file's own modules sit beside it (mod.rs, #[path])
};

// The value of a `#[path = "..."]` among the item's attributes, if any.
std::optional<std::string> path_attribute(const TokenStore& store, Tree& tree, NodeId item) {
  for (const Piece& p : tree.pieces(item)) {
    if (!p.is_node() || tree.kind(p.node()) != NodeKind::Attribute) continue;
    TokenId a = NodeView(tree, store, p.node()).first_token(),
            b = NodeView(tree, store, p.node()).last_token();
    // `#` `[` `path` `=` "literal" `]`
    if (a == kNoToken || b < a + 5 || !is_word(store, a + 2, "path") ||
        !store.is_punct(a + 3, '=') || store[a + 4].kind != TokenKind::Literal) {
      continue;
    }
    std::string_view text = store.text(a + 4);
    if (text.starts_with("r")) {
      text.remove_prefix(1);
      while (text.starts_with("#") && text.ends_with("#")) text = text.substr(1, text.size() - 2);
    }
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') continue;
    std::string value;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      if (text[i] == '\\' && i + 2 < text.size()) ++i;
      value += text[i];
    }
    return value;
  }
  return std::nullopt;
}

// Every `mod name;` at item level: at the top and inside inline modules,
// whose names become directories. `dir` is the directory of the file,
// `children` that of its modules' files.
std::vector<ModuleDecl> find_module_decls(const TokenStore& store, Tree& tree,
                                          std::span<const Piece> top, const fs::path& dir,
                                          const fs::path& children) {
  struct Pending {
    NodeId node;
    fs::path inline_dirs;  // the inline modules around the item
  };
  std::vector<Pending> stack;
  auto push_modules = [&](std::span<const Piece> pieces) {
    for (const Piece& p : pieces) {
      if (p.is_node() && tree.kind(p.node()) == NodeKind::ItemMod) stack.push_back({p.node(), {}});
    }
  };
  push_modules(top);
  for (const Piece& p : top) {
    if (p.is_node() && tree.kind(p.node()) == NodeKind::SourceFile) {
      push_modules(tree.pieces(p.node()));
    }
  }
  std::vector<ModuleDecl> found;
  while (!stack.empty()) {
    Pending item = stack.back();
    stack.pop_back();
    TokenId name = kNoToken, semicolon = kNoToken;
    bool after_mod = false;
    std::vector<NodeId> inner;
    for (const Piece& p : tree.pieces(item.node)) {
      if (p.is_node()) {
        if (tree.kind(p.node()) == NodeKind::ItemMod) inner.push_back(p.node());
        continue;
      }
      if (!p.is_token()) continue;
      if (after_mod && name == kNoToken && store[p.token()].kind == TokenKind::Ident) {
        name = p.token();
      } else if (is_word(store, p.token(), "mod")) {
        after_mod = true;
      } else if (name != kNoToken && store.is_punct(p.token(), ';')) {
        semicolon = p.token();
      }
    }
    if (name == kNoToken) continue;
    std::string module(store.text(name));
    if (semicolon == kNoToken) {
      for (NodeId n : inner) stack.push_back({n, item.inline_dirs / module});
      continue;
    }
    ModuleDecl decl{NodeView(tree, store, item.node).first_token(), semicolon, name, {}, {}, false};
    if (std::optional<std::string> path = path_attribute(store, tree, item.node)) {
      fs::path base = item.inline_dirs.empty() ? dir : children / item.inline_dirs;
      decl.tried = base / *path;
      decl.mod_rs = true;
      std::error_code ec;
      if (fs::is_regular_file(decl.tried, ec)) decl.file = decl.tried;
    } else {
      fs::path base = children / item.inline_dirs;
      decl.tried = base / (module + ".rs");
      fs::path nested = base / module / "mod.rs";
      std::error_code ec;
      if (fs::is_regular_file(decl.tried, ec)) {
        decl.file = decl.tried;
      } else if (fs::is_regular_file(nested, ec)) {
        decl.file = nested;
        decl.mod_rs = true;
      }
    }
    found.push_back(decl);
  }
  std::sort(found.begin(), found.end(),
            [](const ModuleDecl& a, const ModuleDecl& b) { return a.first < b.first; });
  return found;
}

// ---------------------------------------------------------------------------
// The run: a file, and for a crate root the files of its modules, printed
// as one.

// One file of the run. It lives until the output is printed, which points
// into its stores.
struct File {
  Source src;
  TokenStore store;
  Tree tree;
  std::unique_ptr<Parser> parser;
  TokenRange range;
  std::vector<std::unique_ptr<TokenStore>> expansions;  // one per invocation
};

class Run {
 public:
  explicit Run(const Options& opt) : opt_(opt) {
    Token brace;
    brace.kind = TokenKind::GroupOpen;
    brace.delim = Delimiter::Brace;
    open_ = braces_.push(brace);
    brace.kind = TokenKind::GroupClose;
    close_ = braces_.push(brace);
  }

  // Reads, parses and, in the default mode, expands the file at `path`
  // (standard input when empty), appending what it prints to `out`.
  // Returns the exit status.
  int file(const std::string& path, bool mod_rs, std::vector<RenderItem>& out);

 private:
  int read(const std::string& path, bool mod_rs, std::vector<RenderItem>& out);
  int expand(File& f, const std::vector<ModuleDecl>& modules, std::vector<RenderItem>& out);

  const Options& opt_;
  std::vector<std::unique_ptr<File>> files_;
  TokenStore braces_;  // the `{` and `}` around a module's file
  TokenId open_, close_;
  std::set<fs::path> reading_;  // the files being read, against `#[path]` loops
};

int Run::file(const std::string& path, bool mod_rs, std::vector<RenderItem>& out) {
  // A `#[path]` may name a file that is being read already.
  std::error_code ec;
  fs::path key = path.empty() ? fs::path() : fs::weakly_canonical(path, ec);
  if (!reading_.insert(key).second) {
    std::fprintf(stderr, "error: %s is a module of itself (through `#[path]`)\n", path.c_str());
    return 1;
  }
  int status = read(path, mod_rs, out);
  reading_.erase(key);
  return status;
}

int Run::read(const std::string& path, bool mod_rs, std::vector<RenderItem>& out) {
  File& f = *files_.emplace_back(std::make_unique<File>());
  f.src.name = path.empty() ? "<stdin>" : path;
  if (path.empty()) {
    f.src.text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "error: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
    f.src.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  Result<TokenRange> lexed = lex(f.src.text, f.store, f.src.map, LexOptions{opt_.edition, true});
  if (!lexed.ok()) {
    print_diagnostic(f.src, lexed.error().message, lexed.error().span);
    return 1;
  }
  f.range = *lexed;
  f.parser = std::make_unique<Parser>(f.store, f.tree, f.range, parser_edition(opt_.edition));
  Status parsed = parse_whole(*f.parser, [&] { return f.parser->parse_source_file(); });
  if (!parsed.ok()) {
    print_diagnostic(f.src, parsed.error().message, parsed.error().span);
    return 1;
  }

  std::vector<ModuleDecl> modules;
  if (opt_.crate_root) {
    fs::path dir = fs::path(path).parent_path();
    fs::path children = mod_rs ? dir : dir / fs::path(path).stem();
    modules = find_module_decls(f.store, f.tree, f.parser->top_pieces(), dir, children);
    for (const ModuleDecl& m : modules) {
      if (m.file.empty()) {
        print_diagnostic(f.src,
                         "no file for module `" + std::string(f.store.text(m.name)) + "` (" +
                             m.tried.string() + "): it is left as written",
                         f.store[m.name].span, "note");
      }
    }
  }
  if (opt_.mode == Mode::Expand) {
    note_unexpandable(f.src, f.store, f.tree, f.parser->top_pieces());
    return expand(f, modules, out);
  }
  int status =
      opt_.mode == Mode::Roundtrip ? roundtrip(f.src, f.store, f.tree, *f.parser, f.range) : 0;
  for (const ModuleDecl& m : modules) {
    std::vector<RenderItem> unused;
    if (!m.file.empty()) status = std::max(status, file(m.file.string(), m.mod_rs, unused));
  }
  return status;
}

int Run::expand(File& f, const std::vector<ModuleDecl>& modules, std::vector<RenderItem>& out) {
  const TokenStore& store = f.store;
  std::vector<Invocation> invocations = find_invocations(store, f.tree, f.parser->top_pieces());
  int status = 0;
  TokenId pos = f.range.begin;
  auto copy_until = [&](TokenId end) {
    for (TokenId id = pos; id < end; ++id) out.push_back({&store, id, store[id].spacing});
  };
  // Each module declaration before `end` becomes `mod name { <its file> }`.
  size_t next_module = 0;
  auto modules_before = [&](TokenId end) {
    for (; next_module < modules.size() && modules[next_module].first < end; ++next_module) {
      const ModuleDecl& m = modules[next_module];
      if (m.first < pos || m.file.empty()) continue;
      copy_until(m.semicolon);
      out.push_back({&braces_, open_, Spacing::Alone});
      status = std::max(status, file(m.file.string(), m.mod_rs, out));
      out.push_back({&braces_, close_, Spacing::Alone});
      pos = m.semicolon + 1;
    }
  };
  for (const Invocation& inv : invocations) {
    modules_before(inv.first);
    // The attribute as a whole stands for the call site of its invocation.
    SpanId call_site = cover(f.src, store, inv.attr_first, inv.attr_last);
    if (inv.key_value) {
      print_diagnostic(f.src, "key-value macro attributes are not supported", call_site);
      status = 1;
      continue;
    }

    auto& inv_store = *f.expansions.emplace_back(std::make_unique<TokenStore>());
    copy_tokens(store, inv.first, inv.attr_first, inv_store);
    copy_tokens(store, inv.attr_last + 1, inv.last + 1, inv_store);
    TokenRange item{0, inv_store.size(), kCallSite};
    if (inv.args_open != kNoToken) {
      copy_tokens(store, inv.args_open + 1, store[inv.args_open].link, inv_store);
    }
    TokenRange args{item.end, inv_store.size(), kCallSite};
    Expansion e = expand_attribute(inv_store, item, args);
    if (e.error) {
      SpanId span = e.error->span;
      print_diagnostic(f.src, e.error->message, span == kCallSite ? call_site : span);
      status = 1;
      continue;
    }
    copy_until(inv.first);
    for (const PrintedToken& t : e.tokens) out.push_back({&inv_store, t.id, t.spacing});
    pos = inv.last + 1;
  }
  modules_before(f.range.end);
  copy_until(f.range.end);
  return status;
}

int run(const Options& opt) {
  Run run(opt);
  std::vector<RenderItem> out;
  int status = run.file(opt.file, true, out);
  if (status != 0 || opt.mode != Mode::Expand) return status;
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
  using boxspring::tool::CommandLine;
  try {
    CommandLine cl = boxspring::tool::parse_command_line(argc, argv);
    switch (cl.action) {
      case CommandLine::Action::Help: std::fputs(boxspring::tool::kHelp, stdout); return 0;
      case CommandLine::Action::Version:
        std::fputs(boxspring::tool::version_line().c_str(), stdout);
        return 0;
      case CommandLine::Action::Error:
        std::fprintf(stderr, "error: %s\n%s", cl.message.c_str(), boxspring::tool::kUsage);
        return 2;
      case CommandLine::Action::Run: break;
    }
    return boxspring::tool::run(cl.options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: internal fault: %s\n", e.what());
    return 2;
  }
}

#ifndef BOXSPRING_EXPAND_NO_MAIN
int main(int argc, char** argv) { return boxspring_expand_main(argc, argv); }
#endif
