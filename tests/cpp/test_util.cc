/*
 * Turns source snippets into tokens, trees and short strings that tests can compare. A source
 * string is lexed into a Snippet, whose store, tree and source map the parser, the printer and the
 * dump functions then share; token ids and spans mean something only together with that Snippet.
 * The tree dump recurses between nodes and their pieces, and hands runs of tokens to the same text
 * writer that printed output goes through. A separate table builds extremely nested inputs out of
 * repeated fragments.
 */
#include "test_util.h"

#include <gtest/gtest.h>

namespace boxspring::testing {

std::unique_ptr<Snippet> lex_snippet(std::string_view source) {
  auto s = std::make_unique<Snippet>();
  // Each marker becomes one space, so that every token keeps its column.
  constexpr std::string_view kOpen = "⟦", kClose = "⟧";
  struct Marker {
    uint32_t offset;  // in `text`
    bool open;
  };
  std::vector<Marker> markers;
  std::string text;
  for (size_t i = 0; i < source.size();) {
    // `substr` clamps at the end of the source, so a comparison near the end simply fails. A
    // marker is several bytes in `source` but one in `text`, so offsets are taken from `text`:
    // `a⟦b⟧` becomes `a b ` with an open marker at 1 and a close marker at 3.
    bool open = source.substr(i, kOpen.size()) == kOpen;
    if (open || source.substr(i, kClose.size()) == kClose) {
      markers.push_back({static_cast<uint32_t>(text.size()), open});
      text += ' ';
      i += open ? kOpen.size() : kClose.size();
    } else {
      text += source[i++];
    }
  }
  Result<TokenRange> r = lex(text, s->store, s->map);
  if (!r.ok()) {
    ADD_FAILURE() << "lex error: " << r.error().message << " in: " << source;
    return s;
  }
  // Without markers the lexed tokens serve as they are, and nothing is copied.
  if (markers.empty()) {
    s->range = r.value();
    return s;
  }
  // The tokens again, after the lexed ones, with the invisible groups put in
  // where the markers stood; a group's delimiters carry its marker's place.
  auto marker_span = [&](uint32_t offset) {
    SourceLocation loc{1, 1, offset, 1};
    for (uint32_t i = 0; i < offset; ++i) {
      if (text[i] == '\n') {
        ++loc.line;
        loc.column = 1;
      } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        // UTF-8 continuation bytes are skipped, so a column is a code point and not a byte.
        ++loc.column;
      }
    }
    return s->map.add(loc);
  };
  // Taken before anything is appended: the copies and group delimiters that follow run from here
  // to the store's end, and that run becomes the snippet's range.
  TokenId begin = s->store.end();
  std::vector<TokenId> opens;
  size_t next = 0;
  // Emits the delimiters of the markers that stand before `offset`. `next` persists between calls,
  // so each marker is used once and in source order. The markers must balance, since a close takes
  // the innermost open group from `opens`.
  auto markers_before = [&](uint32_t offset) {
    for (; next < markers.size() && markers[next].offset < offset; ++next) {
      SpanId span = marker_span(markers[next].offset);
      if (markers[next].open) {
        opens.push_back(s->store.open_group(Delimiter::None, span, span, span));
      } else {
        s->store.close_group(opens.back());
        opens.pop_back();
      }
    }
  };
  // `r->end` was fixed by the lexer, so the loop does not run on into the copies it appends to the
  // same store.
  for (TokenId id = r->begin; id < r->end; ++id) {
    markers_before(s->map.locations[s->store[id].span].offset);
    s->store.add_copy(id, s->store[id].spacing);
  }
  // Markers behind the last token have no token to trigger them; the largest offset flushes them,
  // such as the final `⟧` of `⟦a⟧`.
  markers_before(UINT32_MAX);
  s->range = TokenRange{begin, s->store.end(), r->end_span};
  return s;
}

// `n` must not be negative: it is converted to an unsigned size for the reservation. Zero gives an
// empty string.
std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out.append(s);
  return out;
}

std::vector<DeepInput> deep_inputs() {
  // The cheapest levels (a `-`, a `&`) go deepest.
  constexpr int kDeep = 100000, kDeeper = 1000000;
  // Each of these four helpers pairs a fragment, read directly by a parse step, with an async
  // function that holds the same fragment where the grammar allows it: body, parameter pattern,
  // parameter type or nested item.
  auto expr = [](const char* what, std::string e) {
    return DeepInput{what, &Parser::parse_block_contents, e, "async fn f() { " + e + " }"};
  };
  auto pat = [](const char* what, std::string p) {
    return DeepInput{what, &Parser::parse_pattern, p, "async fn f(" + p + ": u8) {}"};
  };
  auto type = [](const char* what, std::string t) {
    return DeepInput{what, &Parser::parse_type, t, "async fn f(x: " + t + ") {}"};
  };
  auto item = [](const char* what, std::string i) {
    return DeepInput{what, &Parser::parse_items, i, "async fn f() { " + i + " }"};
  };
  return {
      expr("parenthesised expressions", repeat("(", kDeep) + "1" + repeat(")", kDeep)),
      expr("arrays", repeat("[", kDeep) + repeat("]", kDeep)),
      expr("blocks", repeat("{", kDeep) + repeat("}", kDeep)),
      expr("unary operators", repeat("-", kDeeper) + "1"),
      expr("references", repeat("&", kDeeper) + "x"),
      expr("closures", repeat("|| ", kDeep) + "1"),
      expr("assignments", repeat("a = ", 3 * kDeep) + "1"),
      expr("returns", repeat("return ", kDeep)),
      expr("struct literals", repeat("S { a: ", kDeep) + repeat("}", kDeep)),
      expr("calls", repeat("f(", kDeep) + repeat(")", kDeep)),
      pat("parenthesised patterns", repeat("(", 3 * kDeep) + "x" + repeat(")", 3 * kDeep)),
      pat("reference patterns", repeat("&", kDeeper) + "x"),
      pat("bindings", repeat("x @ ", 3 * kDeep) + "x"),
      pat("slice patterns", repeat("[", 3 * kDeep) + repeat("]", 3 * kDeep)),
      type("reference types", repeat("&", kDeeper) + "u8"),
      type("generic types", repeat("Vec<", kDeep) + "u8" + repeat(">", kDeep)),
      type("qualified paths", repeat("<", 3 * kDeep) + "u8"),
      // Cheap enough levels that the attribute's item reads them on the stack
      // it reserves: the toolkit's reader alone.
      {"array types", &Parser::parse_type, repeat("[", kDeep) + "u8" + repeat("]", kDeep), ""},
      type("tuple types", repeat("(", 3 * kDeep) + "u8" + repeat(")", 3 * kDeep)),
      type("function pointers", repeat("fn() -> ", kDeep) + "u8"),
      item("modules", repeat("mod a { ", kDeep) + repeat("}", kDeep)),
      {"use trees", &Parser::parse_items, "use " + repeat("{", kDeep) + repeat("}", kDeep) + ";",
       ""},
      // Parsed by a loop, but walked by the rewriting, level by level.
      {"sum in a parameter", nullptr, "",
       "async fn f(x: [u8; 0" + repeat(" + 1", 3 * kDeep) + "]) {}"},
  };
}

// The bounds check comes before the lookup, so a span the map does not hold also reads as `@end`.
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
      // The text of a created string is held without its quotes, so they are added here; other
      // literals are written as stored.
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
      // An undelimited group is written with the same markers that lex_snippet reads, so expected
      // text can spell it the same way.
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
  // Whether the previous token was joint punctuation. The spacing comes from the printed token,
  // not from the store: `-` joint then `>` alone gives `->`, and the next token gets a space.
  bool glue = false;
  for (const PrintedToken& p : printed) {
    if (!out.empty() && !glue) out += ' ';
    const Token& t = store[p.id];
    append_token(store, t, p.id, out);
    glue = t.kind == TokenKind::Punct && p.spacing == Spacing::Joint;
  }
  return out;
}

std::string canonical(const TokenStore& store, const Printed& printed) {
  // Works on a copy, so the caller keeps its spacing. With each token alone, `->` becomes `- >`,
  // whether or not it was joint.
  Printed alone = printed;
  for (PrintedToken& t : alone) t.spacing = Spacing::Alone;
  return tokens_text(store, alone);
}

std::string canonical(std::string_view source) {
  auto s = lex_snippet(source);
  Printed printed;
  for (TokenId t = s->range.begin; t < s->range.end; ++t) printed.push_back({t, Spacing::Alone});
  return canonical(s->store, printed);
}

std::string dump_pieces(const TokenStore& store, const Tree& tree, std::span<const Piece> pieces,
                        const DumpStyle& style) {
  std::string out;
  // Starts true so that no space leads the output; it is cleared for each piece, so a node is
  // followed by a space.
  bool glue = true;
  for (const Piece& p : pieces) {
    if (!glue) out += ' ';
    glue = false;
    if (p.is_node()) {
      out += dump_tree(store, tree, p.node(), style);
      continue;
    }
    const Token& first = store[p.token()];
    // A group kept as a tree stands for its whole run of tokens, up to the closing delimiter its
    // opener links to; any other piece is one token.
    TokenId last = p.is_token() || first.kind != TokenKind::GroupOpen ? p.token() : first.link;
    Printed printed;
    for (TokenId t = p.token(); t <= last; ++t) printed.push_back({t, store[t].spacing});
    std::string text = tokens_text(store, printed);
    out += style.tagged_trees && p.kind == Piece::Kind::Tree ? "tt[" + text + "]" : text;
    Spacing spacing = p.is_token() ? p.spacing : store[last].spacing;
    // `glue_joint` governs only the gap between pieces. Inside an unparsed group, tokens_text
    // joins punctuation regardless of the style.
    glue = style.glue_joint && spacing == Spacing::Joint && first.kind == TokenKind::Punct;
  }
  return out;
}

std::string dump_tree(const TokenStore& store, const Tree& tree, NodeId node,
                      const DumpStyle& style) {
  // An unset shorthand, or one that returns nothing for this node, falls through to the full form.
  // Pieces that are nodes come back here through dump_pieces, so the stack grows with the depth of
  // the tree.
  if (style.shorthand)
    if (std::optional<std::string> shown = style.shorthand(node)) return *shown;
  auto pieces = tree.pieces(node);
  std::string out = "(";
  out.append(node_kind_name(tree.kind(node)));
  if (!pieces.empty()) out += ' ' + dump_pieces(store, tree, pieces, style);
  return out + ')';
}

namespace {

// `step` is called unconditionally, so it must not be null, as it is in the deep input that has no
// step.
std::string run(std::string_view source, ParseStep step, Edition edition, bool print) {
  auto s = lex_snippet(source);
  Parser parser(s->store, s->tree, s->range, edition);
  Status st = parse_whole(parser, [&] { return (parser.*step)(); });
  if (!st.ok())
    return "error: " + std::string(st.error().message) + " " + where(s->map, st.error().span);
  std::string out;
  if (print) {
    Printed printed;
    Printer(s->store, s->tree).print_pieces(parser.top_pieces(), printed);
    return tokens_text(s->store, printed);
  }
  // The dump shows top-level nodes only; the text of bare top-level tokens is left out, unlike in
  // the printed form above.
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
