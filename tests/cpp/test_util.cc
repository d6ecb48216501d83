#include "test_util.h"

#include <gtest/gtest.h>

namespace boxspring::testing {

std::unique_ptr<Snippet> lex_snippet(std::string_view source) {
  auto s = std::make_unique<Snippet>();
  Result<TokenRange> r = lex(source, s->store, s->map);
  if (!r.ok()) {
    ADD_FAILURE() << "lex error: " << r.error().message << " in: " << source;
    return s;
  }
  s->range = r.value();
  return s;
}

std::string where(const SourceMap& map, SpanId span) {
  if (span == kCallSite || span >= map.locations.size()) return "@end";
  const SourceLocation& loc = map.locations[span];
  return "@" + std::to_string(loc.line) + ":" + std::to_string(loc.column);
}

namespace {

void append_token(const TokenStore& store, const Token& t, TokenId id, std::string& out) {
  switch (t.kind) {
    case TokenKind::Ident:
      if (t.raw) out += "r#";
      out.append(store.text(t));
      break;
    case TokenKind::Literal:
      if (store.is_created_string(id)) {
        out += '"';
        out.append(store.text(t));
        out += '"';
      } else {
        out.append(store.text(t));
      }
      break;
    case TokenKind::Punct: out += t.ch; break;
    case TokenKind::GroupOpen:
      out += t.delim == Delimiter::Parenthesis ? "("
             : t.delim == Delimiter::Brace     ? "{"
             : t.delim == Delimiter::Bracket   ? "["
                                               : "⟦";
      break;
    case TokenKind::GroupClose:
      out += t.delim == Delimiter::Parenthesis ? ")"
             : t.delim == Delimiter::Brace     ? "}"
             : t.delim == Delimiter::Bracket   ? "]"
                                               : "⟧";
      break;
  }
}

}  // namespace

std::string tokens_text(const TokenStore& store, const Printed& printed) {
  std::string out;
  bool glue = false;
  for (const PrintedToken& p : printed) {
    if (!out.empty() && !glue) out += ' ';
    const Token& t = store[p.id];
    append_token(store, t, p.id, out);
    glue = t.kind == TokenKind::Punct && p.spacing == Spacing::Joint;
  }
  return out;
}

std::string dump_pieces(const TokenStore& store, const Tree& tree, std::span<const Piece> pieces,
                        const DumpStyle& style) {
  std::string out;
  bool glue = true;
  for (const Piece& p : pieces) {
    if (!glue) out += ' ';
    glue = false;
    if (p.is_node()) {
      out += dump_tree(store, tree, p.node(), style);
      continue;
    }
    const Token& first = store[p.token()];
    TokenId last = p.is_token() || first.kind != TokenKind::GroupOpen ? p.token() : first.link;
    Printed printed;
    for (TokenId t = p.token(); t <= last; ++t) printed.push_back({t, store[t].spacing});
    std::string text = tokens_text(store, printed);
    out += style.tagged_trees && p.kind == Piece::Kind::Tree ? "tt[" + text + "]" : text;
    Spacing spacing = p.is_token() ? p.spacing : store[last].spacing;
    glue = style.glue_joint && spacing == Spacing::Joint && first.kind == TokenKind::Punct;
  }
  return out;
}

std::string dump_tree(const TokenStore& store, const Tree& tree, NodeId node,
                      const DumpStyle& style) {
  if (style.shorthand)
    if (std::optional<std::string> shown = style.shorthand(node)) return *shown;
  auto pieces = tree.pieces(node);
  std::string out = "(";
  out.append(node_kind_name(tree.kind(node)));
  if (!pieces.empty()) out += ' ' + dump_pieces(store, tree, pieces, style);
  return out + ')';
}

namespace {

std::string run(std::string_view source, ParseStep step, Edition edition, bool print) {
  auto s = lex_snippet(source);
  Parser parser(s->store, s->tree, s->range, edition);
  Status st = parse_whole(parser, [&] { return (parser.*step)(); });
  if (!st.ok()) return "error: " + st.error().message + " " + where(s->map, st.error().span);
  std::string out;
  if (print) {
    Printed printed;
    Printer(s->store, s->tree).print_pieces(parser.top_pieces(), printed);
    return tokens_text(s->store, printed);
  }
  for (const Piece& p : parser.top_pieces()) {
    if (!out.empty()) out += ' ';
    if (p.is_node()) out += dump_tree(s->store, s->tree, p.node());
  }
  return out;
}

}  // namespace

std::string parse_dump(std::string_view source, ParseStep step, Edition edition) {
  return run(source, step, edition, false);
}

std::string parse_print(std::string_view source, ParseStep step, Edition edition) {
  return run(source, step, edition, true);
}

}  // namespace boxspring::testing
