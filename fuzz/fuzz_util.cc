/*
 * Builds the flat token arrays that the C entry takes, runs the entry on them, and aborts the
 * process when an answer breaks a rule. An array comes either from lexed text, through
 * split_invocation and append_bridge, or from raw bytes, through Decoder; encode_tokens goes the
 * other way and writes lexed tokens as such bytes. expand_and_check tests the output entry by
 * entry, rebuilds it in a TokenStore and parses that, while check_source_answer compares the
 * answers to two forms of one input. The other checks compare token lists. Span handles hold
 * indices into the input array, so an entry must keep its place once appended.
 */
#include "fuzz_util.h"

#include <cstdio>
#include <cstdlib>

#include "lex/lexer.h"
#include "render.h"
#include "syntax/parser.h"
#include "syntax/plain_lex.h"
#include "syntax/tree.h"

namespace boxspring::fuzz {

// Does not return: the abort is what makes the fuzzer record the input. Callers rely on this and
// go on to use an index or a length right after the check that would have failed on it.
void fail(const std::string& what) {
  std::fprintf(stderr, "\n==== boxspring fuzz oracle: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// ---------------------------------------------------------------------------
// Round trip

namespace {

bool is_punct(const Tok& t, char c) { return t.kind == TokenKind::Punct && t.ch == c; }
bool is_open(const Tok& t, Delimiter d) { return t.kind == TokenKind::GroupOpen && t.delim == d; }

}  // namespace

// Shows up to 12 tokens before `at` and 11 after it; for `at` = 20 that is tokens 8 to 31. `at`
// may equal the list's size, as when one list is a prefix of the other, and then nothing is
// marked.
std::string describe(const Toks& toks, size_t at) {
  std::string s;
  size_t from = at > 12 ? at - 12 : 0;
  for (size_t i = from; i < toks.size() && i < at + 12; ++i) {
    const Tok& t = toks[i];
    if (i == at) s += ">>>";
    switch (t.kind) {
      case TokenKind::Ident: s += (t.raw ? "r#" : "") + t.text; break;
      case TokenKind::Literal: s += t.text; break;
      case TokenKind::Punct:
        s += t.ch;
        if (t.spacing == Spacing::Joint) s += "(j)";
        break;
      // The delimiter's numeric value picks the character, so this string and the one for closes
      // have to follow the order of the enum. The fourth value has no visible character and shows
      // as a control byte.
      case TokenKind::GroupOpen: s += "([{\x01"[static_cast<int>(t.delim)]; break;
      case TokenKind::GroupClose: s += ")]}\x02"[static_cast<int>(t.delim)]; break;
    }
    if (i == at) s += "<<<";
    s += ' ';
  }
  return s;
}

namespace {

// Token for token, spacing included.
std::string compare_exact(const Toks& expected, const Toks& got) {
  // The common prefix is compared before the lengths, so a token lost in the middle is reported
  // where the lists part and not just as a difference in size.
  size_t n = std::min(expected.size(), got.size());
  for (size_t i = 0; i < n; ++i) {
    const Tok& a = expected[i];
    const Tok& b = got[i];
    if (!tool::same_token(a, b))
      return "token " + std::to_string(i) + " differs\n  input:   " + describe(expected, i) +
             "\n  printed: " + describe(got, i);
    if (a.kind == TokenKind::Punct && a.spacing != b.spacing)
      return "spacing of token " + std::to_string(i) +
             " differs\n  input:   " + describe(expected, i) + "\n  printed: " + describe(got, i);
  }
  // `n` is the first index that only the longer list has, so the mark appears in that list alone.
  if (expected.size() != got.size())
    return "lengths differ (" + std::to_string(expected.size()) + " input, " +
           std::to_string(got.size()) + " printed)\n  input:   " + describe(expected, n) +
           "\n  printed: " + describe(got, n);
  return "";
}

}  // namespace

std::string compare(const Toks& input, const Toks& printed) {
  // Unlike compare_exact, the verdict is left to the tool's own round-trip comparison. It gives
  // one position for each list, since the place of the difference need not have the same index in
  // both.
  tool::Difference d = tool::compare_round_trip(input, printed).difference;
  if (d.kind == tool::Difference::None) return "";
  const char* what = d.kind == tool::Difference::Token            ? "token differs"
                     : d.kind == tool::Difference::JointGained    ? "a punctuation gains a joint"
                     : d.kind == tool::Difference::SpacingChanged ? "the spacing of a `'` differs"
                                                                  : "lengths differ";
  return std::string(what) + " (input " + std::to_string(input.size()) + " tokens, printed " +
         std::to_string(printed.size()) + ")\n  input:   " + describe(input, d.input) +
         "\n  printed: " + describe(printed, d.printed);
}

void check_lexer_modes(std::string_view text) {
  if (!valid_utf8(text)) return;  // the compiler hands over only UTF-8
  // The prefix keeps `text` away from the very start of the source, so nothing in it is lexed as
  // the beginning of a file. Both modes get the same prefixed source.
  std::string source = "x ";
  source.append(text);
  TokenStore fast;
  // The text goes into the store before lexing, because the plain mode is given its offset there.
  // `begin` is read before the call as well, so that [begin, end) covers just the tokens the call
  // adds.
  uint32_t base = fast.add_text(Str(source.data(), source.size()));
  TokenId begin = fast.end();
  if (!lex_plain(Str(source.data(), source.size()), base, 1, fast)) return;
  TokenStore full;
  SourceMap map;
  Result<TokenRange> lexed = lex(source, full, map);
  // The compiler hands over no text it refused; what the fast mode does not
  // check (the escapes in a literal, say) it has checked.
  if (!lexed.ok()) return;
  std::string diff = compare_exact(toks_of(full, *lexed), toks_of(fast, {begin, fast.end()}));
  if (!diff.empty()) fail("the lexer's two modes disagree: " + diff + "\n" + source);
}

std::string compare_rendered(const Toks& printed, const Toks& relexed) {
  // Works on a copy of the printed tokens, changed to the spacing that lexing their written form
  // gives back. For example, a `+` marked joint before an identifier becomes alone, while a joint
  // `=` before another `=` stays joint. After that an exact comparison is fair.
  Toks expected = printed;
  for (size_t i = 0; i < expected.size(); ++i) {
    Tok& t = expected[i];
    if (t.kind != TokenKind::Punct) continue;
    const Tok* next = i + 1 < expected.size() ? &expected[i + 1] : nullptr;
    if (t.ch == '#' && next && is_punct(*next, '!') && i + 2 < expected.size() &&
        is_open(expected[i + 2], Delimiter::Bracket))
      t.spacing = Spacing::Joint;  // written `#!`
    else if (!next || next->kind != TokenKind::Punct)
      t.spacing = t.ch == '\'' ? t.spacing : Spacing::Alone;  // joint to nothing
    else if (t.ch == '/' && (next->ch == '/' || next->ch == '*'))
      t.spacing = Spacing::Alone;  // a space keeps it out of a comment
  }
  return compare_exact(expected, relexed);
}

// ---------------------------------------------------------------------------
// The bridge's flat form

namespace {

uint32_t add_text(BridgeInput& in, std::string_view s) {
  // The offset is read before the append, so it is where `s` will start. Offsets are 32 bits wide,
  // which bounds the text of one input.
  auto offset = static_cast<uint32_t>(in.text.size());
  in.text.append(s);
  return offset;
}

// A span handle as src/lib.rs makes it: the token's index and, in the low
// two bits, which of its spans (1 its own or a group's opening delimiter, 2 a
// group's whole span, 3 a group's closing delimiter). 0 is the call site.
uint32_t span_handle(size_t index, uint32_t which) {
  // Entry 5 with `which` = 3 gives 5 << 2 | 3 = 23; valid_span in expand_and_check gets them back
  // as 23 >> 2 = 5 and 23 & 3 = 3. As `which` is at least 1, even entry 0 cannot produce the call
  // site's 0.
  return static_cast<uint32_t>(index << 2 | which);
}

}  // namespace

// Appends one entry per token. Handles count from the start of `in.tokens`, not of `range`, so a
// second call for the arguments carries on the numbering of the item. A close in the range needs
// its open there too, while an open may come without its close, as bridge_with_source_body uses
// it.
void append_bridge(const TokenStore& store, TokenRange range, BridgeInput& in) {
  for (TokenId id = range.begin; id < range.end; ++id) {
    const Token& t = store[id];
    BsToken b{};
    // Taken before the push, so the size is the index this entry will get. A close replaces the
    // handle below, because its span is named through its open.
    b.span = span_handle(in.tokens.size(), 1);
    switch (t.kind) {
      case TokenKind::Ident:
        b.kind = BS_IDENT;
        b.raw = t.raw;
        b.text_len = t.len;
        b.text_offset = add_text(in, store.text(id));
        break;
      case TokenKind::Literal: {
        b.kind = BS_LITERAL;
        // A created string is stored without its quotes, so it is quoted here to become literal
        // text. Length and offset must both come from the quoted form.
        std::string text = store.is_created_string(id) ? tool::quote_string(store.text(id))
                                                       : std::string(store.text(id));
        b.text_len = static_cast<uint32_t>(text.size());
        b.text_offset = add_text(in, text);
        break;
      }
      case TokenKind::Punct:
        b.kind = BS_PUNCT;
        b.ch = static_cast<unsigned char>(t.ch);
        b.spacing = t.spacing == Spacing::Joint ? BS_JOINT : BS_ALONE;
        break;
      case TokenKind::GroupOpen:
        b.kind = BS_GROUP_OPEN;
        // The value is copied as a number, so Delimiter and the bridge's delimiter constants have
        // to agree; expand_and_check casts it back the same way.
        b.delim = static_cast<uint8_t>(t.delim);
        b.group_span = span_handle(in.tokens.size(), 2);
        break;
      case TokenKind::GroupClose:
        b.kind = BS_GROUP_CLOSE;
        b.delim = static_cast<uint8_t>(t.delim);
        // `id - t.link` is the distance from the open to this close, which is the same in both
        // arrays as tokens are copied one for one. With the open at 10, this close at 14 and 7
        // entries so far, the open is entry 7 - 4 = 3.
        b.span = span_handle(in.tokens.size() - (id - t.link), 3);
        break;
    }
    in.tokens.push_back(b);
  }
}

void split_invocation(const TokenStore& store, TokenRange range, TokenRange& item,
                      TokenRange& args) {
  // These defaults stand unless the whole attribute matches: any other input is passed on entire
  // as the item, a leading attribute included, with an empty argument range at the end.
  item = range;
  args = {range.end, range.end, kCallSite};
  TokenId hash = range.begin;
  // Three tokens are the least an attribute can have, `#`, `[` and `]`, and the length is tested
  // before `hash + 1` is read.
  if (range.end - range.begin >= 3 && store.is_punct(hash, '#') &&
      store[hash + 1].kind == TokenKind::GroupOpen && store[hash + 1].delim == Delimiter::Bracket) {
    TokenId close = store[hash + 1].link;
    TokenId p = hash + 2;
    // `boxspring`, `boxspring::boxspring` or `::boxspring::boxspring`
    auto eat_sep = [&] {
      if (p + 1 < close && store.is_punct(p, ':') && store.is_punct(p + 1, ':')) {
        p += 2;
        return true;
      }
      return false;
    };
    // A leading `::` is optional, so the result is not used.
    eat_sep();
    bool named = p < close && store.is_keyword(p, "boxspring");
    if (named) ++p;
    // `p` moves past the second word whether or not it matches; after a mismatch `named` is false
    // and `p` is not read again.
    if (named && eat_sep()) named = p < close && store.is_keyword(p++, "boxspring");
    // In `#[boxspring(Send)] fn f() {}` the `]` is token 6 and `p` is 3, the parenthesis, whose
    // link is 5. As 5 + 1 = 6, the group ends the attribute: the arguments are [4, 5) and the item
    // starts at 7. Anything between the group and the `]` would make the match fail.
    if (named && p == close) {
      item = {close + 1, range.end, kCallSite};
    } else if (named && store[p].kind == TokenKind::GroupOpen &&
               store[p].delim == Delimiter::Parenthesis && store[p].link + 1 == close) {
      item = {close + 1, range.end, kCallSite};
      args = {p + 1, store[p].link, kCallSite};
    }
  }
}

BridgeInput bridge_from_invocation(const TokenStore& store, TokenRange range) {
  BridgeInput in;
  TokenRange item, args;
  split_invocation(store, range, item, args);
  // The C entry takes one array and two lengths, with the item first. `item_len` must therefore be
  // read between the two appends.
  append_bridge(store, item, in);
  in.item_len = in.tokens.size();
  append_bridge(store, args, in);
  in.args_len = in.tokens.size() - in.item_len;
  return in;
}

std::optional<BridgeInput> bridge_with_source_body(const TokenStore& store, const SourceMap& map,
                                                   std::string_view source, TokenRange range) {
  // `store` and `map` have to come from lexing this very `source`, as the map's offsets are used
  // to cut the body out of it. There is no source form, and so nullopt, for an empty item or one
  // that does not end in a brace group.
  TokenRange item, args;
  split_invocation(store, range, item, args);
  if (item.end == item.begin) return std::nullopt;
  TokenId close = item.end - 1;
  if (store[close].kind != TokenKind::GroupClose || store[close].delim != Delimiter::Brace)
    return std::nullopt;
  TokenId open = store[close].link;
  // In `fn f() { 1 }` the braces are at offsets 7 and 11, so `from` is 8, `to` is 11 and the body
  // is the three bytes ` 1 `, spaces included. The braces themselves stay outside, being entries
  // of their own.
  size_t from = map.locations[store[open].span].offset + 1;
  size_t to = map.locations[store[close].span].offset;
  BridgeInput in;
  append_bridge(store, {item.begin, open + 1, kCallSite}, in);
  // The entry appended last is the body's open brace. It is turned into the source entry in place,
  // which keeps its delimiter and its two span handles.
  size_t index = in.tokens.size() - 1;
  in.tokens[index].kind = BS_GROUP_SOURCE;
  in.tokens[index].text_offset = add_text(in, source.substr(from, to - from));
  in.tokens[index].text_len = static_cast<uint32_t>(to - from);
  // The close is written by hand: append_bridge finds an open by its distance in the store, and
  // the body's tokens in between are not in this array. The handle names the open's index, which
  // is the same in the token form, so the two answers can be compared span for span.
  BsToken end{};
  end.kind = BS_GROUP_CLOSE;
  end.delim = BS_BRACE;
  end.span = span_handle(index, 3);
  in.tokens.push_back(end);
  in.item_len = in.tokens.size();
  append_bridge(store, args, in);
  in.args_len = in.tokens.size() - in.item_len;
  return in;
}

namespace {

// Owns copies of the output, so an answer outlives the buffers that boxspring_free releases and
// two of them can be held side by side.
struct Answer {
  int32_t status;
  std::vector<BsToken> tokens;
  std::string text;
};

Answer answer_of(const BridgeInput& in) {
  BsOutput out{};
  boxspring_expand(in.tokens.data(), sizeof(BsToken), in.item_len, in.args_len, in.text.data(),
                   in.text.size(), &out);
  // Both copies are made before the release below, since `out` points into the entry's own memory.
  Answer a{out.status, std::vector<BsToken>(out.tokens, out.tokens + out.len),
           std::string(out.text, out.text_len)};
  boxspring_free(&out);
  return a;
}

}  // namespace

void check_source_answer(const BridgeInput& tokens, const BridgeInput& source) {
  // The source form goes first because a request for tokens is a valid reply to it and ends the
  // check. The same reply to the token form would be a fault.
  Answer s = answer_of(source);
  if (s.status == BS_NEEDS_TOKENS) return;
  if (s.status != BS_DONE) fail("internal fault from source: " + s.text);
  Answer t = answer_of(tokens);
  if (t.status != BS_DONE) fail("internal fault from tokens: " + t.text);
  // Equal lengths are settled before the loop, which indexes both lists by the same `i`.
  if (s.tokens.size() != t.tokens.size()) fail("the source answer has another length");
  for (size_t i = 0; i < s.tokens.size(); ++i) {
    // Text is compared by content and not by offset, so the two answers may lay out their text
    // buffers differently. Spans are compared as raw handles.
    const BsToken &a = s.tokens[i], &b = t.tokens[i];
    if (a.kind != b.kind || a.delim != b.delim || a.spacing != b.spacing || a.raw != b.raw ||
        a.ch != b.ch || a.span != b.span || a.group_span != b.group_span ||
        std::string_view(s.text).substr(a.text_offset, a.text_len) !=
            std::string_view(t.text).substr(b.text_offset, b.text_len))
      fail("the source answer differs at entry " + std::to_string(i));
  }
}

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    // The lead byte's high bits give the length of the sequence: E2 masked with F0 is E0, so E2 82
    // AC is taken as three bytes. A continuation byte in lead position matches no pattern and gets
    // length 0.
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80             ? 1
               : (b & 0xE0) == 0xC0 ? 2
               : (b & 0xF0) == 0xE0 ? 3
               : (b & 0xF8) == 0xF0 ? 4
                                    : 0;
    // Tested before the loop below reads `s[i + k]`, so a sequence cut off by the end of the text
    // is refused without reading past it. Refusing length 0 also keeps the outer loop moving.
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

namespace {

// Serves three users: the decoder picks a character by byte modulo the length, encode_range writes
// the index found here, and expand_and_check accepts only these characters in an answer. A new
// order changes what already encoded inputs mean.
constexpr std::string_view kPunctChars = "=<>!~+-*/%^&|@.,;:#$?'";

// Can this word be written raw (`r#word`)?
bool can_be_raw(std::string_view w) {
  return w != "self" && w != "super" && w != "crate" && w != "Self" && w != "_";
}

// What the compiler's `Ident::new` / `Ident::new_raw` accept: one identifier
// token, and for a raw one not a name that cannot be raw.
bool valid_ident(std::string_view text, bool raw) {
  if (text.empty()) return false;
  if (raw && !can_be_raw(text)) return false;
  TokenStore store;
  SourceMap map;
  std::string source = (raw ? "r#" : "") + std::string(text);
  Result<TokenRange> r = lex(source, store, map);
  // The text must come back unchanged as well. `r#a` passed with `raw` false does lex to one
  // identifier, but its text is `a`, so it is refused; so is a name with a space around it.
  return r.ok() && r->end - r->begin == 1 && store[r->begin].kind == TokenKind::Ident &&
         store.text(r->begin) == text && store[r->begin].raw == raw;
}

// What `str::parse::<Literal>` accepts: one literal, or `-` and a number.
bool valid_literal(std::string_view text) {
  TokenStore store;
  SourceMap map;
  Result<TokenRange> r = lex(text, store, map);
  if (!r.ok()) return false;
  TokenId b = r->begin;
  size_t n = r->end - b;
  // The lexer gives a minus sign as a token of its own, so `-1` arrives as two tokens and the
  // first is stepped over.
  if (n == 2 && store.is_punct(b, '-')) ++b, --n;
  return n == 1 && store[b].kind == TokenKind::Literal;
}

}  // namespace

namespace {

// The statements go into the future untouched: every token of the item's
// body but its delimiters comes back once, in order, as (part of) a
// reference to the input, whatever groups are made around them. An answer
// that is a compile error holds none of them.
void check_body_kept(const BridgeInput& in, const std::vector<size_t>& link, const BsOutput& out) {
  // `link` maps each open to its close, as expand_and_check builds it, and the references in `out`
  // must already have been range-checked there. Only an item that ends in a brace group has a body
  // to follow.
  size_t last = in.item_len;
  if (last == 0 || in.tokens[last - 1].kind != BS_GROUP_CLOSE ||
      in.tokens[last - 1].delim != BS_BRACE)
    return;
  // A leading `:` marks the compile-error answer, whose exact form the caller checks.
  if (out.len > 0 && out.tokens[0].kind == BS_PUNCT && out.tokens[0].ch == ':') return;
  // The body's open is found as the one entry whose link is the last close of the item.
  size_t close = last - 1, open = 0;
  for (size_t i = 0; i < close; ++i)
    if (in.tokens[i].kind == BS_GROUP_OPEN && link[i] == close) open = i;
  auto leaf = [&](size_t i) {
    return open < i && i < close && in.tokens[i].kind != BS_GROUP_OPEN &&
           in.tokens[i].kind != BS_GROUP_CLOSE;
  };
  // `expected` is the next body token due, delimiters passed over. For `{ a ( b ) c }` at entries
  // 0 to 6 it goes 1, 3, 5 and ends at 6, the close. It makes no difference whether `(b)` comes
  // back as one tree or `b` alone inside a new group.
  size_t expected = open + 1;
  auto next_leaf = [&] {
    while (expected < close && !leaf(expected)) ++expected;
  };
  next_leaf();
  for (size_t i = 0; i < out.len; ++i) {
    const BsToken& b = out.tokens[i];
    // For this kind `span` is a plain index into the input and not a handle. Freshly made tokens
    // are passed over, so a body token copied by value instead of by reference counts as lost.
    if (b.kind != BS_INPUT_TREE) continue;
    size_t end = in.tokens[b.span].kind == BS_GROUP_OPEN ? link[b.span] : b.span;
    for (size_t k = b.span; k <= end; ++k) {
      // References to the signature or the arguments are not counted, so they may come back in any
      // order and more than once.
      if (!leaf(k)) continue;
      if (k != expected)
        fail("body token " + std::to_string(k) + " comes back out of place (output token " +
             std::to_string(i) + ", expected input token " + std::to_string(expected) + ")");
      ++expected;
      next_leaf();
    }
  }
  if (expected < close) fail("body token " + std::to_string(expected) + " is missing");
}

}  // namespace

// The groups in `in` must balance, as the builders in this file leave them: the link loop pops its
// stack without looking. The steps depend on their order, since each entry is checked before it is
// pushed, and the whole is parsed only when all groups are closed.
void expand_and_check(const BridgeInput& in) {
  BsOutput out{};
  boxspring_expand(in.tokens.data(), sizeof(BsToken), in.item_len, in.args_len, in.text.data(),
                   in.text.size(), &out);
  // Frees the output on both the error-answer return and the normal end. `text` and `t` point into
  // that output, so the release has to wait until the function is left.
  struct Release {
    BsOutput* out;
    ~Release() { boxspring_free(out); }
  } release{&out};
  std::string_view text(out.text, out.text_len);
  if (out.status != 0) fail("internal fault: " + std::string(text));
  if (!valid_utf8(text)) fail("output text is not UTF-8");

  // The matching close of every input group, to copy reused trees.
  size_t count = in.tokens.size();
  // Only opens get a real link; other entries keep 0, so the kind has to be tested before a link
  // is used.
  std::vector<size_t> link(count, 0), opens;
  for (size_t i = 0; i < count; ++i) {
    if (in.tokens[i].kind == BS_GROUP_OPEN) opens.push_back(i);
    if (in.tokens[i].kind == BS_GROUP_CLOSE) {
      link[opens.back()] = i;
      opens.pop_back();
    }
  }

  // A span handle names one span of one input entry, as the bridge decodes
  // it: its own (not a close's), or the whole or closing span of a group.
  auto valid_span = [&](uint32_t handle) {
    // Handle 22, for example, is entry 5 with `which` 2, and is valid only if entry 5 opens a
    // group.
    size_t index = handle >> 2;
    uint32_t which = handle & 3;
    if (handle == 0) return true;
    if (index >= count || which == 0) return false;
    return which == 1 ? in.tokens[index].kind != BS_GROUP_CLOSE
                      : in.tokens[index].kind == BS_GROUP_OPEN;
  };

  // Rebuild the answer as the Rust side would, into a store to parse again.
  TokenStore store;
  std::vector<TokenId> open_groups;
  // Shared by fresh output entries and by entries copied out of the input. A close pops
  // `open_groups` unconditionally: for fresh entries the balance check comes first, and a copied
  // tree holds its own open.
  auto push = [&](const BsToken& b, std::string_view s) {
    switch (b.kind) {
      case BS_IDENT: store.add_ident(s, b.span, b.raw != 0); break;
      case BS_PUNCT:
        store.add_punct(static_cast<char>(b.ch),
                        b.spacing == BS_JOINT ? Spacing::Joint : Spacing::Alone, b.span);
        break;
      case BS_LITERAL: store.add_literal(s, b.span); break;
      case BS_STRING: store.add_literal(tool::quote_string(s), b.span); break;
      case BS_GROUP_OPEN:
        open_groups.push_back(
            store.open_group(static_cast<Delimiter>(b.delim), b.span, b.span, b.group_span));
        break;
      case BS_GROUP_CLOSE:
        store.close_group(open_groups.back());
        open_groups.pop_back();
        break;
    }
  };
  for (size_t i = 0; i < out.len; ++i) {
    const BsToken& b = out.tokens[i];
    std::string where = " (output token " + std::to_string(i) + ")";
    if (b.kind == BS_INPUT_TREE) {
      // A lone close is no tree, so a reference may name only a leaf or an open. An open stands
      // for the range through its matching close.
      if (b.span >= count || in.tokens[b.span].kind == BS_GROUP_CLOSE)
        fail("bad input tree reference" + where);
      size_t last = in.tokens[b.span].kind == BS_GROUP_OPEN ? link[b.span] : b.span;
      for (size_t k = b.span; k <= last; ++k) {
        const BsToken& t = in.tokens[k];
        push(t, std::string_view(in.text).substr(t.text_offset, t.text_len));
      }
      // The checks below apply to text and handles of the output. A copied entry has its text in
      // the input's buffer instead.
      continue;
    }
    if (b.kind > BS_STRING) fail("unknown token kind" + where);
    if (!valid_span(b.span) || (b.kind == BS_GROUP_OPEN && !valid_span(b.group_span)))
      fail("bad span handle" + where);
    // The sum is made in 64 bits because in 32 it could wrap: offset 0xFFFFFFFF with length 2
    // would come out as 1 and pass.
    if ((b.kind == BS_IDENT || b.kind == BS_LITERAL || b.kind == BS_STRING) &&
        static_cast<uint64_t>(b.text_offset) + b.text_len > out.text_len)
      fail("bad text range" + where);
    std::string_view s = text.substr(b.text_offset, b.text_len);
    if (b.kind == BS_IDENT && !valid_ident(s, b.raw != 0))
      fail("invalid identifier `" + std::string(s) + "`" + where);
    // The range test comes before the cast to char, which would otherwise cut a larger code down
    // to some other character.
    if (b.kind == BS_PUNCT &&
        (b.ch > 0x7F || kPunctChars.find(static_cast<char>(b.ch)) == std::string_view::npos))
      fail("invalid punctuation " + std::to_string(b.ch) + where);
    if (b.kind == BS_LITERAL && !valid_literal(s))
      fail("invalid literal `" + std::string(s) + "`" + where);
    if (b.kind == BS_GROUP_OPEN && b.delim > BS_NONE) fail("bad delimiter" + where);
    // The stack is tested for emptiness before its top is read, and the close must have the
    // delimiter of the innermost open group.
    if (b.kind == BS_GROUP_CLOSE &&
        (open_groups.empty() || store[open_groups.back()].delim != static_cast<Delimiter>(b.delim)))
      fail("unbalanced groups" + where);
    push(b, s);
  }
  if (!open_groups.empty()) fail("unclosed group in the output");
  // Runs after the loop because it follows input references without checking their range.
  check_body_kept(in, link, out);

  // One `::core::compile_error! { "..." }`, or an item.
  const BsToken* t = out.tokens;
  auto punct = [&](size_t i, char c, uint8_t spacing) {
    return t[i].kind == BS_PUNCT && t[i].ch == static_cast<unsigned char>(c) &&
           t[i].spacing == spacing;
  };
  auto ident = [&](size_t i, std::string_view w) {
    return t[i].kind == BS_IDENT && text.substr(t[i].text_offset, t[i].text_len) == w;
  };
  bool error = out.len >= 1 && t[0].kind == BS_PUNCT && t[0].ch == ':';
  if (error) {
    // The length is compared first, so the fixed indices up to 9 are read only when there are ten
    // entries: two for each `::`, the two names, `!`, the braces and the message.
    bool form = out.len == 10 && punct(0, ':', BS_JOINT) && punct(1, ':', BS_ALONE) &&
                ident(2, "core") && punct(3, ':', BS_JOINT) && punct(4, ':', BS_ALONE) &&
                ident(5, "compile_error") && punct(6, '!', BS_ALONE) &&
                t[7].kind == BS_GROUP_OPEN && t[7].delim == BS_BRACE && t[8].kind == BS_STRING &&
                t[8].text_len > 0 && t[9].kind == BS_GROUP_CLOSE;
    if (!form) fail("output starts with `:` but is not one compile-error invocation");
    return;
  }
  Tree tree;
  Parser parser(store, tree, {TokenId{0}, store.end(), kCallSite});
  Status parsed = parse_whole(parser, [&] { return parser.parse_item(); });
  // The rewriting wraps the body and the output type a few levels deeper, so
  // an item at the parser's own nesting limit comes back past it; the
  // compiler, which reads the answer, has limits of its own.
  if (!parsed.ok() && !std::string_view(parsed.error().message).ends_with("nesting too deep")) {
    // The rebuilt tokens are paired with their spacing only for the report, which shows the first
    // twelve.
    Printed all;
    for (TokenId id{0}; id < store.end(); ++id) all.push_back({id, store[id].spacing});
    fail("the expansion does not parse as an item: " + std::string(parsed.error().message) +
         "\n  " + describe(toks_of(store, all), 0));
  }
}

// ---------------------------------------------------------------------------
// Byte code

namespace {

// Words the decoder can name with one byte: every keyword and the names the
// attribute and the rewriting care about.
constexpr std::string_view kIdents[] = {
    "as",      "async",    "await",     "break",       "const",     "continue",
    "crate",   "dyn",      "else",      "enum",        "extern",    "false",
    "fn",      "for",      "if",        "impl",        "in",        "let",
    "loop",    "match",    "mod",       "move",        "mut",       "pub",
    "ref",     "return",   "self",      "Self",        "static",    "struct",
    "super",   "trait",    "true",      "type",        "unsafe",    "use",
    "where",   "while",    "abstract",  "become",      "box",       "do",
    "final",   "macro",    "override",  "priv",        "typeof",    "unsized",
    "virtual", "yield",    "try",       "gen",         "union",     "auto",
    "default", "safe",     "raw",       "macro_rules", "boxspring", "Send",
    "Sync",    "Sized",    "Box",       "Pin",         "Future",    "Output",
    "core",    "std",      "pin",       "future",      "marker",    "compile_error",
    "a",       "b",        "c",         "f",           "g",         "x",
    "y",       "T",        "U",         "N",           "i32",       "u8",
    "usize",   "str",      "String",    "Vec",         "Option",    "Some",
    "None",    "Ok",       "Err",       "Result",      "Fn",        "FnMut",
    "FnOnce",  "Iterator", "Item",      "Clone",       "Copy",      "Rc",
    "Arc",     "life0",    "life_self", "boxspring_",  "_",         "println",
    "vec",     "format",   "cfg",       "doc",         "allow",     "inline",
    "test",    "derive",   "C",         "sym",         "asm",       "offset_of",
};

// encode_range refers to entries 8, 15, 20 and 24 by number, so a change of order here has to be
// carried over to it. The decoder takes its byte modulo the 32 entries: 47 selects entry 15,
// `"s"`.
constexpr std::string_view kLiterals[] = {
    "0",        "1",        "1u8",    "1_000",   "0x1F",          "0o7",
    "0b1",      "1usize",   "1.0",    "1e3",     "1.5f64",        "2.",
    "-1",       "-1.5",     "\"\"",   "\"s\"",   "\"a\\nb\"",     "\"\\u{1F600}\"",
    "r\"s\"",   "r#\"s\"#", "b\"s\"", "br\"s\"", "c\"s\"",        "cr\"s\"",
    "'c'",      "'\\''",    "b'c'",   "'\\n'",   "'\\u{10FFFF}'", "\"C\"",
    "\"Rust\"", "1i128",
};

// Multi-character operators, joint but the last.
constexpr std::string_view kOps[] = {"::", "->", "=>", "..", "...", "..=", "&&", "||",
                                     "<<", ">>", "+=", "==", "!=",  "<=",  ">=", "::<"};

// `_` has to stay last, since encode_range writes the last index for a character that is not in
// the list.
constexpr std::string_view kSpelling =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

// The high half of a byte is the operation and the low half its argument: 0x85 is kSpelled with 5.
// The sixteen values fill that half exactly, so no byte is without a meaning. Moving a value
// changes how encoded inputs decode.
enum Op : uint8_t {
  kIdent = 0,
  kRawIdent,
  kPunctAlone,
  kPunctJoint,
  kLifetime,
  kLiteral,
  kInteger,
  kString,
  kSpelled,
  kOpenParen,
  kOpenBrace,
  kOpenBracket,
  kOpenNone,
  kClose,
  kArgs,
  kOperator,
};

// Decodes whatever bytes it gets into balanced groups: table picks wrap around, reads past the end
// give 0, stray closes are dropped and open groups are closed at the end. run moves the result
// out, so a Decoder is good for one run.
class Decoder {
 public:
  explicit Decoder(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  BridgeInput run() {
    while (pos_ < bytes_.size()) {
      uint8_t b = bytes_[pos_++];
      step(static_cast<Op>(b >> 4), b & 15);
    }
    close_all();
    // Without a kArgs operation the whole array is the item, and the argument length below comes
    // out as 0.
    if (!in_args_) in_.item_len = in_.tokens.size();
    in_.args_len = in_.tokens.size() - in_.item_len;
    return std::move(in_);
  }

 private:
  // Zeros after the end let an operation whose bytes are cut off still finish.
  uint8_t next() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }

  void token(uint8_t kind, std::string_view text = {}, bool raw = false) {
    BsToken b{};
    b.kind = kind;
    b.span = span_handle(in_.tokens.size(), 1);
    b.raw = raw;
    b.text_len = static_cast<uint32_t>(text.size());
    b.text_offset = add_text(in_, text);
    in_.tokens.push_back(b);
  }
  void punct(char c, bool joint) {
    BsToken b{};
    b.kind = BS_PUNCT;
    b.span = span_handle(in_.tokens.size(), 1);
    b.ch = static_cast<unsigned char>(c);
    b.spacing = joint ? BS_JOINT : BS_ALONE;
    in_.tokens.push_back(b);
  }
  void open(uint8_t delim) {
    BsToken b{};
    b.kind = BS_GROUP_OPEN;
    b.delim = delim;
    b.span = span_handle(in_.tokens.size(), 1);
    b.group_span = span_handle(in_.tokens.size(), 2);
    // The index is noted before the push, so it is that of the entry itself; close reads the
    // delimiter and the span handle through it.
    opens_.push_back(in_.tokens.size());
    in_.tokens.push_back(b);
  }
  void close() {
    // A close with nothing open is ignored, and otherwise the delimiter is copied from the
    // innermost open, so mismatched pairs cannot arise.
    if (opens_.empty()) return;
    BsToken b{};
    b.kind = BS_GROUP_CLOSE;
    b.delim = in_.tokens[opens_.back()].delim;
    b.span = span_handle(opens_.back(), 3);
    in_.tokens.push_back(b);
    opens_.pop_back();
  }
  void close_all() {
    while (!opens_.empty()) close();
  }
  // The list has 120 words, so byte 200 selects word 80, `U`.
  std::string_view word(uint8_t i) { return kIdents[i % std::size(kIdents)]; }

  void step(Op op, uint8_t arg) {
    switch (op) {
      case kIdent: return token(BS_IDENT, word(next()));
      case kRawIdent: {
        std::string_view w = word(next());
        // A word that cannot be raw is replaced by the plain identifier `r`.
        return token(BS_IDENT, can_be_raw(w) ? w : "r", can_be_raw(w));
      }
      case kPunctAlone:
      case kPunctJoint: return punct(kPunctChars[next() % kPunctChars.size()], op == kPunctJoint);
      case kLifetime: {
        // A lifetime takes two entries, a joint `'` and the name. The argument's low bit asks for
        // a raw name, which `static` and the words that cannot be raw do not get.
        punct('\'', true);
        std::string_view w = word(next());
        bool raw = (arg & 1) && can_be_raw(w) && w != "static";
        return token(BS_IDENT, w, raw);
      }
      case kLiteral: return token(BS_LITERAL, kLiterals[next() % std::size(kLiterals)]);
      case kInteger: {
        static constexpr std::string_view kSuffix[] = {"", "u8", "i64", "usize", "f32", "_"};
        // The argument picks the suffix and the next byte the value: 0x61 0x05 gives `5u8`.
        // Argument 0 means no suffix, which is what encode_range writes.
        std::string s = std::to_string(next()) + std::string(kSuffix[arg % std::size(kSuffix)]);
        return token(BS_LITERAL, s);
      }
      case kString: {
        std::string s = "\"";
        for (int i = 0; i < arg; ++i) {
          // `\` and `"` would need escapes; they are spelled `_`.
          char c = static_cast<char>(' ' + next() % 95);
          s += c == '\\' || c == '"' ? '_' : c;
        }
        s += '"';
        return token(BS_LITERAL, s);
      }
      case kSpelled: {
        std::string s;
        // The argument is one less than the length, so names have 1 to 16 characters before the
        // repairs below. A digit may not start an identifier, and a lone `_` is doubled.
        for (int i = 0; i <= arg; ++i) s += kSpelling[next() % kSpelling.size()];
        if (s[0] >= '0' && s[0] <= '9') s.insert(s.begin(), '_');
        if (s == "_") s = "__";
        return token(BS_IDENT, s);
      }
      case kOpenParen: return open(BS_PARENTHESIS);
      case kOpenBrace: return open(BS_BRACE);
      case kOpenBracket: return open(BS_BRACKET);
      case kOpenNone: return open(BS_NONE);
      case kClose: return close();
      case kArgs:
        // Only the first kArgs splits the input. Open groups are closed before the length is
        // taken, so that no group reaches from the item into the arguments.
        if (in_args_) return;
        close_all();
        in_args_ = true;
        in_.item_len = in_.tokens.size();
        return;
      case kOperator: {
        std::string_view o = kOps[next() % std::size(kOps)];
        // `..=` becomes three entries, joint, joint and alone.
        for (size_t i = 0; i < o.size(); ++i) punct(o[i], i + 1 < o.size());
        return;
      }
    }
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  BridgeInput in_;
  std::vector<size_t> opens_;  // the open groups' indices, innermost last
  // Set once `item_len` is fixed, so that run does not overwrite it.
  bool in_args_ = false;
};

template <size_t N>
int index_of(const std::string_view (&list)[N], std::string_view w) {
  for (size_t i = 0; i < N; ++i)
    if (list[i] == w) return static_cast<int>(i);
  return -1;
}

// Writes the operations that make Decoder produce these tokens, or near ones: the format cannot
// hold all names and literals, so some are shortened or replaced. A lifetime goes out as a joint
// `'` followed by its name, without kLifetime.
void encode_range(const TokenStore& store, TokenRange range, std::string& out) {
  auto op = [&](Op o, uint8_t arg = 0) { out += static_cast<char>((o << 4) | (arg & 15)); };
  auto byte = [&](size_t b) { out += static_cast<char>(b); };
  for (TokenId id = range.begin; id < range.end; ++id) {
    const Token& t = store[id];
    std::string_view s = store.text(id);
    switch (t.kind) {
      case TokenKind::Ident: {
        // The list has fewer than 256 words, so an index fits the one byte that the decoder reads
        // back.
        int w = index_of(kIdents, s);
        if (w >= 0) {
          op(t.raw && can_be_raw(s) ? kRawIdent : kIdent);
          byte(static_cast<size_t>(w));
          break;
        }
        // `foo` is written as 0x82 and then 5, 14, 14. Names are cut at 16 characters, the most
        // that the four-bit argument can express, and a raw name that is not in the word list
        // loses its `r#` here.
        size_t n = std::min<size_t>(s.size(), 16);
        op(kSpelled, static_cast<uint8_t>(n - 1));
        for (size_t i = 0; i < n; ++i) {
          size_t k = kSpelling.find(s[i]);
          byte(k == std::string_view::npos ? kSpelling.size() - 1 : k);
        }
        break;
      }
      case TokenKind::Punct:
        op(t.spacing == Spacing::Joint ? kPunctJoint : kPunctAlone);
        byte(kPunctChars.find(t.ch) == std::string_view::npos ? 0 : kPunctChars.find(t.ch));
        break;
      case TokenKind::Literal: {
        int l = index_of(kLiterals, s);
        // The limit to three digits comes before std::stoi, which therefore cannot overflow. `42`
        // qualifies and becomes 0x60 0x2A; `300` does not fit a byte and takes the fallback.
        // Leading zeros are lost, so `007` decodes as `7`.
        bool digits = !s.empty() && s.size() <= 3 &&
                      s.find_first_not_of("0123456789") == std::string_view::npos &&
                      std::stoi(std::string(s)) < 256;
        if (l >= 0) {
          op(kLiteral);
          byte(static_cast<size_t>(l));
        } else if (digits) {
          op(kInteger);
          byte(static_cast<size_t>(std::stoi(std::string(s))));
        } else {
          op(kLiteral);
          // Stand for the literal by its first character: `"s"`, `'c'`, `b"s"`, and `1.0` for the
          // rest.
          byte(s[0] == '"' ? 15 : s[0] == '\'' ? 24 : s[0] == 'b' ? 20 : 8);
        }
        break;
      }
      case TokenKind::GroupOpen:
        op(t.delim == Delimiter::Parenthesis ? kOpenParen
           : t.delim == Delimiter::Brace     ? kOpenBrace
           : t.delim == Delimiter::Bracket   ? kOpenBracket
                                             : kOpenNone);
        break;
      case TokenKind::GroupClose: op(kClose); break;
    }
  }
}

}  // namespace

BridgeInput decode_tokens(std::span<const uint8_t> bytes) { return Decoder(bytes).run(); }

std::string encode_tokens(const TokenStore& store, TokenRange item, TokenRange args) {
  std::string out;
  encode_range(store, item, out);
  // With no arguments the separator is left out, and the decoder then reports an argument length
  // of 0 by itself.
  if (args.end > args.begin) {
    out += static_cast<char>(kArgs << 4);
    encode_range(store, args, out);
  }
  return out;
}

}  // namespace boxspring::fuzz
