// The C entry of the core (see bridge.h): the bridge's tokens in, the
// expansion's tokens out.
//
// Nothing thrown may cross into Rust: every exception, memory exhaustion
// included, becomes an internal-fault status whose message the bridge panics
// with.
#include "bridge.h"

#include <cstddef>
#include <cstring>
#include <exception>
#include <new>

#include "answer.h"
#include "entry.h"
#include "syntax/compile_error.h"
#include "syntax/plain_lex.h"

// The layout src/lib.rs mirrors and asserts too.
static_assert(sizeof(BsToken) == 24);
static_assert(offsetof(BsToken, text_offset) == 0 && offsetof(BsToken, text_len) == 4 &&
              offsetof(BsToken, span) == 8 && offsetof(BsToken, group_span) == 12 &&
              offsetof(BsToken, kind) == 16 && offsetof(BsToken, delim) == 17 &&
              offsetof(BsToken, spacing) == 18 && offsetof(BsToken, raw) == 19 &&
              offsetof(BsToken, ch) == 20);
static_assert(offsetof(BsOutput, tokens) == 0 && offsetof(BsOutput, len) == sizeof(size_t) &&
              offsetof(BsOutput, text) == 2 * sizeof(size_t) &&
              offsetof(BsOutput, text_len) == 3 * sizeof(size_t) &&
              offsetof(BsOutput, status) == 4 * sizeof(size_t) &&
              offsetof(BsOutput, owner) == 5 * sizeof(size_t) &&
              sizeof(BsOutput) == 6 * sizeof(size_t));
// The core's own enums share the bridge's numbering, so they convert by cast.
static_assert(static_cast<int>(boxspring::Delimiter::Parenthesis) == BS_PARENTHESIS &&
              static_cast<int>(boxspring::Delimiter::Brace) == BS_BRACE &&
              static_cast<int>(boxspring::Delimiter::Bracket) == BS_BRACKET &&
              static_cast<int>(boxspring::Delimiter::None) == BS_NONE);
static_assert(static_cast<int>(boxspring::TokenKind::Ident) == BS_IDENT &&
              static_cast<int>(boxspring::TokenKind::Punct) == BS_PUNCT &&
              static_cast<int>(boxspring::TokenKind::Literal) == BS_LITERAL &&
              static_cast<int>(boxspring::TokenKind::GroupOpen) == BS_GROUP_OPEN &&
              static_cast<int>(boxspring::TokenKind::GroupClose) == BS_GROUP_CLOSE);
static_assert(static_cast<int>(boxspring::Spacing::Alone) == BS_ALONE &&
              static_cast<int>(boxspring::Spacing::Joint) == BS_JOINT);

namespace boxspring {

namespace {

enum class Load : uint8_t { Done, Malformed, NeedsTokens };

// Fills the store with the bridge's tokens, lexing a group that came as
// source. The bridge always sends a well-formed array; anything else is
// refused rather than trusted, so a broken caller gets a fault and not a
// crash.
Load load(TokenStore& store, Loaded& loaded, const BsToken* tokens, size_t stride, size_t item_len,
          size_t args_len, const char* text, size_t text_len) {
  size_t count = item_len + args_len;
  if (count < item_len || count >= kNoToken.index || text_len >= UINT32_MAX) return Load::Malformed;
  if (count != 0 && (stride < sizeof(BsToken) || stride % alignof(BsToken) != 0))
    return Load::Malformed;
  // Room for what the rewriting adds, and for the tokens of a group given
  // as source: at most one per byte, typically one per four or five.
  store.reserve(count + count / 2 + text_len / 4 + 128, text_len + 256);
  store.add_text(Str(text, text_len));  // offsets stay those of the bridge
  // The open groups, innermost last; groups are rarely deep.
  Vec<TokenId> opens;
  opens.reserve(16);
  const char* at = reinterpret_cast<const char*>(tokens);
  for (size_t i = 0; i < count; ++i, at += stride) {
    const BsToken& in = *reinterpret_cast<const BsToken*>(at);
    bool source = in.kind == BS_GROUP_SOURCE;
    if ((in.kind > BS_GROUP_CLOSE && !source) || in.delim > BS_NONE || in.spacing > BS_JOINT ||
        static_cast<uint64_t>(in.text_offset) + in.text_len > text_len)
      return Load::Malformed;
    TokenId id = store.end();
    Token t;
    t.text = in.text_offset;
    t.len = in.text_len;
    t.span = in.span;
    t.group_span = in.group_span;
    t.origin = id;
    // The kinds, delimiters and spacings share the bridge's numbering.
    t.kind = source ? TokenKind::GroupOpen : static_cast<TokenKind>(in.kind);
    t.delim = static_cast<Delimiter>(in.delim);
    t.spacing = static_cast<Spacing>(in.spacing);
    t.raw = in.raw != 0;
    t.ch = in.kind == BS_PUNCT ? static_cast<char>(in.ch) : 0;
    if (t.kind == TokenKind::GroupOpen) {
      opens.push_back(id);
    } else if (t.kind == TokenKind::GroupClose) {
      if (opens.empty() || store[opens.back()].delim != t.delim) return Load::Malformed;
      t.link = opens.back();
      opens.pop_back();
      store[t.link].link = id;
    }
    store.push(t);
    if (source) {
      // One such group, in the item; its close must come next.
      if (loaded.lexed != kNoToken || i + 1 >= item_len) return Load::Malformed;
      loaded.lexed = store.end();
      if (!lex_plain(Str(text + in.text_offset, in.text_len), in.text_offset, BS_LEXED_SPAN, store))
        return Load::NeedsTokens;
      loaded.lexed_count = store.end() - loaded.lexed;
      const BsToken& close = *reinterpret_cast<const BsToken*>(at + stride);
      if (close.kind != BS_GROUP_CLOSE) return Load::Malformed;
    }
  }
  // The lexed tokens are in the item.
  loaded.item_end = TokenId{static_cast<uint32_t>(item_len) + loaded.lexed_count};
  loaded.args_end = store.end();
  return opens.empty() ? Load::Done : Load::Malformed;
}

// Converts printed tokens to the bridge's form. A group printed exactly as it
// came in collapses into one reference to the input tree, so unchanged parts
// (a whole function body, typically) cost the bridge nothing to rebuild.
//
// The answer's structure is checked as it goes, not trusted: a printer that
// broke a group would otherwise become a compiler crash.
class Converter {
 public:
  Converter(const TokenStore& store, const Loaded& loaded, Owner& out)
      : store_(store), loaded_(loaded), out_(out) {}

  Converted run(const Printed& printed) {
    out_.tokens.reserve(printed.size());
    opens_.reserve(16);
    const TokenId end = store_.end();
    for (const PrintedToken& p : printed) {
      if (!(p.id < end)) return Converted::Malformed;
      const Token& t = store_[p.id];
      if (t.origin != kNoToken && !(t.origin < loaded_.args_end)) return Converted::Malformed;
      if (p.whole_tree) {
        if (t.kind != TokenKind::GroupOpen || t.origin != p.id) return Converted::Malformed;
        input_tree(p.id, t.link);
        continue;
      }
      switch (t.kind) {
        case TokenKind::Ident:
        case TokenKind::Literal:
        case TokenKind::Punct:
          // A token is reused as it came in only if nothing about it
          // changed: a copy may carry a new span, a punct a new spacing.
          if (t.origin != kNoToken && store_[t.origin].span == t.span &&
              (t.kind != TokenKind::Punct || store_[t.origin].spacing == p.spacing)) {
            input_tree(t.origin, t.origin);
          } else {
            created(p, t);
          }
          break;
        case TokenKind::GroupOpen:
          if (t.origin == kNoToken) {
            write_pending();
            write_open(t);
            push_open({p.id, kNoToken, kNoToken, false});
          } else {
            push_open({p.id, t.origin, t.origin + 1, true});
          }
          break;
        case TokenKind::GroupClose: {
          if (!top_ || store_[top_->printed].delim != t.delim) return Converted::Malformed;
          Open open = *top_;
          if (open.whole && open.next == t.origin && t.origin == store_[open.origin].link) {
            pop_open();
            input_tree(open.origin, t.origin);
          } else {
            write_pending();
            pop_open();
            BsToken b{};
            b.kind = BS_GROUP_CLOSE;
            b.delim = static_cast<uint8_t>(t.delim);
            b.span = t.span;
            out_.tokens.push_back(b);
            stands_alone(t.span);
          }
          break;
        }
      }
    }
    if (top_) return Converted::Malformed;
    return needs_tokens_ ? Converted::NeedsTokens : Converted::Done;
  }

 private:
  // A group being printed. While all of its contents so far are input trees
  // that follow each other from its open token on, it is `whole` and has
  // written nothing, its open entry included: most such groups collapse, and
  // their contents then cost nothing here. The whole groups are always the
  // innermost ones.
  struct Open {
    TokenId printed;  // the group's open token as printed
    TokenId origin;   // kNoToken: a created group, never whole
    TokenId next;     // whole: the input token its contents go on with
    bool whole;
  };

  // The input tree first..last (one token, or a group from open to close)
  // comes next.
  BS_ALWAYS_INLINE void input_tree(TokenId first, TokenId last) {
    if (top_) {
      if (top_->whole && first == top_->next) {
        top_->next = last + 1;
        return;
      }
      write_pending();
    }
    write_input_tree(first);
  }

  void created(const PrintedToken& p, const Token& t) {
    if (top_ && top_->whole) write_pending();
    BsToken b{};
    b.span = t.span;
    stands_alone(t.span);
    if (t.kind == TokenKind::Punct) {
      b.kind = BS_PUNCT;
      b.ch = static_cast<unsigned char>(t.ch);
      b.spacing = p.spacing == Spacing::Joint ? BS_JOINT : BS_ALONE;
    } else {
      b.kind = t.kind == TokenKind::Ident       ? BS_IDENT
               : store_.is_created_string(p.id) ? BS_STRING
                                                : BS_LITERAL;
      b.raw = t.kind == TokenKind::Ident && t.raw;
      b.text_offset = static_cast<uint32_t>(out_.text.size());
      b.text_len = t.len;
      out_.text.append(store_.text(t));
    }
    out_.tokens.push_back(b);
  }

  // Something other than the next input tree comes in the innermost group:
  // the whole groups stop being whole, and what they held back is written,
  // outermost first: each one's open entry, then its contents so far, one
  // entry per input tree.
  void write_pending() {
    size_t first = opens_.size();
    while (first > 0 && opens_[first - 1].whole) --first;
    for (size_t i = first; i < opens_.size(); ++i) {
      Open& o = opens_[i];
      write_open(store_[o.printed]);
      for (TokenId k = o.origin + 1; k < o.next;) {
        write_input_tree(k);
        k = store_[k].kind == TokenKind::GroupOpen ? store_[k].link + 1 : k + 1;
      }
      o.whole = false;
    }
  }

  void push_open(const Open& open) {
    opens_.push_back(open);
    top_ = &opens_.back();
  }
  void pop_open() {
    opens_.pop_back();
    top_ = opens_.empty() ? nullptr : &opens_.back();
  }

  void write_open(const Token& open) {
    BsToken b{};
    b.kind = BS_GROUP_OPEN;
    b.delim = static_cast<uint8_t>(open.delim);
    b.span = open.span;
    b.group_span = open.group_span;
    out_.tokens.push_back(b);
    stands_alone(open.span);
    stands_alone(open.group_span);
  }

  // A token of the answer carries `span` on its own.
  BS_ALWAYS_INLINE void stands_alone(SpanId span) {
    if (span == BS_LEXED_SPAN && loaded_.lexed_count != 0) needs_tokens_ = true;
  }

  BS_ALWAYS_INLINE void write_input_tree(TokenId origin) {
    if (loaded_.is_lexed(origin)) needs_tokens_ = true;
    BsToken b{};
    b.kind = BS_INPUT_TREE;
    b.span = loaded_.index(origin);
    out_.tokens.push_back(b);
  }

  const TokenStore& store_;
  const Loaded& loaded_;
  Owner& out_;
  bool needs_tokens_ = false;
  Vec<Open> opens_;
  // The innermost open group, or null: read for every token.
  Open* top_ = nullptr;
};

// Reports an internal fault. A message that dies with the call (an
// exception's) is copied to `owner`; with no owner, `message` is of static
// storage and goes out as it is, so that reporting exhausted memory takes no
// memory.
void fail(BsOutput* out, Owner* owner, const char* message) {
  out->tokens = nullptr;
  out->len = 0;
  out->status = BS_FAULT;
  size_t length = std::strlen(message);
  if (owner) {
    owner->tokens.clear();
    owner->text.clear();
    owner->text.append(Slice<char>(message, length));
    out->text = owner->text.data();
    out->text_len = owner->text.size();
  } else {
    out->text = message;  // static storage: nothing to free
    out->text_len = length;
  }
}

void needs_tokens(BsOutput* out) {
  out->tokens = nullptr;
  out->len = 0;
  out->text = nullptr;
  out->text_len = 0;
  out->status = BS_NEEDS_TOKENS;
}

}  // namespace

Converted convert_answer(const TokenStore& store, const Loaded& loaded, const Printed& printed,
                         Owner& out) {
  return Converter(store, loaded, out).run(printed);
}

}  // namespace boxspring

extern "C" void boxspring_expand(const BsToken* tokens, size_t stride, size_t item_len,
                                 size_t args_len, const char* text, size_t text_len,
                                 BsOutput* out) {
  using namespace boxspring;
  Owner* owner = new (std::nothrow) Owner;
  out->owner = owner;
  if (!owner) return fail(out, nullptr, "memory exhausted");
  try {
    TokenStore store;
    Loaded loaded;
    Load l = load(store, loaded, tokens, stride, item_len, args_len, text, text_len);
    if (l == Load::Malformed) return fail(out, nullptr, "malformed token input");
    if (l == Load::NeedsTokens) return needs_tokens(out);
    Expansion e = expand_attribute(store, {TokenId{0}, loaded.item_end, kCallSite},
                                   {loaded.item_end, loaded.args_end, kCallSite}, InputTrees::Keep);
    if (e.error) {
      if (loaded.lexed_count != 0) return needs_tokens(out);
      append_compile_error(store, *e.error, e.tokens);
    }
    switch (convert_answer(store, loaded, e.tokens, *owner)) {
      case Converted::Done: break;
      case Converted::NeedsTokens: return needs_tokens(out);
      case Converted::Malformed: return fail(out, nullptr, "internal fault: malformed answer");
    }
    out->tokens = owner->tokens.data();
    out->len = owner->tokens.size();
    out->text = owner->text.data();
    out->text_len = owner->text.size();
    out->status = BS_DONE;
  } catch (const std::bad_alloc&) {
    fail(out, nullptr, "memory exhausted");
  } catch (const std::exception& e) {
    try {
      fail(out, owner, e.what());
    } catch (...) {
      fail(out, nullptr, "internal fault");
    }
  } catch (...) {
    fail(out, nullptr, "internal fault");
  }
}

extern "C" void boxspring_free(BsOutput* out) {
  delete static_cast<boxspring::Owner*>(out->owner);
  out->owner = nullptr;
  out->tokens = nullptr;
  out->len = 0;
}
