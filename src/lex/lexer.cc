// Rust source text to the token model: the full mode of the scanner of
// syntax/scan.h, which says where each token ends; this mode reads every
// form, checks the contents of literals and places each error. One forward
// pass with an explicit stack of open groups (no recursion, so nesting
// depth is bounded only by memory). Spacing follows the compiler: a punctuation character is joint
// exactly when the next token is a punctuation character written right after
// it; the `'` of a lifetime is always joint, and a doc comment's tokens are
// always alone.
#include "lex/lexer.h"

#include <string>
#include <string_view>
#include <vector>

#include "syntax/keywords.h"
#include "syntax/scan.h"

namespace boxspring {
namespace {

constexpr uint32_t kEnd = 0x110000;  // "no character": past the end of input

bool is_ascii_digit(uint32_t c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(uint32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Non-ASCII whitespace the language accepts between tokens.
bool is_unicode_space(uint32_t c) {
  return c == 0x85 || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029;
}

// Pictographs and symbol blocks: never part of an identifier, and worth the
// sharper message when written right after one.
bool is_pictograph(uint32_t c) {
  return (c >= 0x2190 && c <= 0x2BFF) || (c >= 0x1F000 && c <= 0x1FAFF);
}

// Non-ASCII characters that cannot appear in an identifier. Everything else
// at or above U+0080 is taken as an identifier character: exact XID tables
// are not worth their size here, since the compiler checks identifiers again
// and the tool only needs to split source text correctly.
bool is_non_ident(uint32_t c) {
  if (c < 0xC0) return c != 0xAA && c != 0xB5 && c != 0xB7 && c != 0xBA;  // Latin-1 symbols
  if (c == 0xD7 || c == 0xF7) return true;                                // × ÷
  if (c >= 0x2000 && c <= 0x206F) return c != 0x203F && c != 0x2040 && c != 0x2054;
  if (is_pictograph(c)) return true;
  if ((c >= 0x3000 && c <= 0x3004) || (c >= 0x3008 && c <= 0x3020) || c == 0x3030) return true;
  if (c >= 0xE000 && c <= 0xF8FF) return true;  // private use
  if ((c >= 0xFE10 && c <= 0xFE19) || (c >= 0xFE30 && c <= 0xFE4C && c != 0xFE33 && c != 0xFE34)) {
    return true;
  }
  if (c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF)) return true;
  if ((c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) ||
      (c >= 0xFF3B && c <= 0xFF40 && c != 0xFF3F) || (c >= 0xFF5B && c <= 0xFF65)) {
    return true;
  }
  return false;
}

bool is_id_start(uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  if (c == kEnd || c == 0xB7) return false;
  if (c >= 0x300 && c <= 0x36F) return false;  // combining marks continue only
  return !is_non_ident(c);
}

bool is_id_continue(uint32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || is_ascii_digit(c);
  }
  return c != kEnd && !is_non_ident(c);
}

void append_hex(std::string& out, uint32_t c) {
  char buf[16];
  int n = 0;
  do {
    buf[n++] = "0123456789abcdef"[c & 15];
    c >>= 4;
  } while (c != 0);
  while (n > 0) out += buf[--n];
}

// A character as messages show it: printable ASCII as itself, the rest as
// `\u{..}` (newline and tab by their escapes).
std::string show_char(uint32_t c) {
  if (c == '\n') return "\\n";
  if (c == '\t') return "\\t";
  if (c == '\r') return "\\r";
  std::string s;
  if (c >= 0x20 && c < 0x7F) {
    s += static_cast<char>(c);
  } else {
    s += "\\u{";
    append_hex(s, c);
    s += '}';
  }
  return s;
}

// Characters a doc comment's string literal writes as escapes: the ones the
// compiler escapes when it turns a doc comment into a literal (quotes,
// backslash, controls, invisible format characters).
bool needs_unicode_escape(uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF;
}

// Offset of the first byte that is not part of well-formed UTF-8, or npos.
size_t find_invalid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t min;
    uint32_t c;
    if ((b & 0xE0) == 0xC0) {
      len = 2, min = 0x80, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, min = 0x800, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, min = 0x10000, c = b & 0x07;
    } else {
      return i;
    }
    if (i + len > n) return i;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return i;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return i;
    i += len;
  }
  return std::string_view::npos;
}

// Names as the language reads them, for the rules of where a token ends.
struct UnicodeNames;

// The kinds of quoted literal, for the rules on their contents.
enum class Quoted : uint8_t { Char, Byte, Str, ByteStr, CStr, RawStr, RawByteStr, RawCStr };

bool is_byte_kind(Quoted q) {
  return q == Quoted::Byte || q == Quoted::ByteStr || q == Quoted::RawByteStr;
}
bool is_c_kind(Quoted q) { return q == Quoted::CStr || q == Quoted::RawCStr; }
bool is_single(Quoted q) { return q == Quoted::Char || q == Quoted::Byte; }

const char* literal_noun(Quoted q) {
  switch (q) {
    case Quoted::Char: return "character literal";
    case Quoted::Byte: return "byte literal";
    case Quoted::Str: return "string literal";
    case Quoted::ByteStr: return "byte string literal";
    case Quoted::CStr: return "C string literal";
    case Quoted::RawStr: return "raw string literal";
    case Quoted::RawByteStr: return "raw byte string literal";
    case Quoted::RawCStr: return "raw C string literal";
  }
  return "literal";
}

struct OpenGroup {
  TokenId open;
  size_t offset;
  SpanId close_span;
  SpanId group_span;
  char closer;
};

class Lexer {
 public:
  Lexer(std::string_view src, TokenStore& store, SourceMap& map, LexOptions options)
      : src_(src),
        n_(src.size()),
        text_{src.data(), src.size()},
        store_(store),
        map_(map),
        edition_(options.edition),
        frontmatter_(options.frontmatter) {}

  Status run();

 private:
  // --- reading -------------------------------------------------------------
  unsigned char byte(size_t off) const {
    return off < n_ ? static_cast<unsigned char>(src_[off]) : 0;
  }
  // The character at `off` (kEnd past the end); its width goes to `*width`.
  uint32_t char_at(size_t off, size_t* width = nullptr) const;
  size_t width_at(size_t off) const {
    size_t w = 0;
    char_at(off, &w);
    return w;
  }
  // Past the identifier characters starting at `off`.
  size_t eat_ident_continue(size_t off) const;

  // --- locations and errors ------------------------------------------------
  SourceLocation locate(size_t off, size_t len);
  SpanId span(size_t off, size_t len) { return map_.add(locate(off, len)); }
  CompileError fail(size_t off, std::string message) {
    return CompileError{std::move(message), span(off, off < n_ ? width_at(off) : 0)};
  }

  // --- emitting ------------------------------------------------------------
  TokenId own(TokenId id) {
    store_[id].origin = id;
    return id;
  }
  void emit_punct(char c, size_t off);
  void emit_ident(size_t off, size_t end, size_t name_off, bool raw);
  void emit_literal(size_t off, size_t end);
  void emit_lifetime(size_t off, size_t end, size_t name_off, bool raw);
  void emit_doc(size_t off, size_t len, bool inner, std::string_view content);

  // --- token kinds ---------------------------------------------------------
  void skip_bom_and_shebang();
  Status frontmatter();
  Status line_comment();
  Status block_comment();
  void open_group(Delimiter d, char closer);
  Status close_group(char closer);
  Status ident_or_prefix(size_t off);
  Status raw_ident(size_t off);
  Status quote();
  Status single_quoted(size_t off, size_t quote, Quoted kind);
  Status double_quoted(size_t off, size_t quote, Quoted kind);
  Status raw_string(size_t off, size_t hashes, Quoted kind);
  Status number(size_t off);
  Status punct();
  // Past the literal suffix at `off`, if any; `_` alone is no suffix.
  Status eat_suffix(size_t off, size_t* end) {
    *end = scan::suffix_end<UnicodeNames>(text_, off);
    if (scan::is_lone_underscore(text_, off, *end)) {
      return fail(off, "underscore literal suffix is not allowed");
    }
    return check_glued(*end);
  }
  Status check_glued(size_t off) {
    if (is_pictograph(char_at(off))) return fail(off, "invalid character in identifier");
    return ok_status();
  }
  // Checks the characters and escapes between the quotes of a literal.
  Status check_contents(size_t begin, size_t end, Quoted kind, size_t literal_off);
  Status finish_quoted(size_t off, size_t begin, size_t end, size_t after, Quoted kind);
  Status check_escape(size_t at, Quoted kind, size_t* next, uint32_t* units);

  std::string_view src_;
  size_t n_;
  scan::Text text_;
  size_t pos_ = 0;
  TokenStore& store_;
  SourceMap& map_;
  uint16_t edition_;
  bool frontmatter_;
  std::vector<OpenGroup> groups_;
  // The last token when it is a punctuation character that a punctuation
  // character starting at `joint_end_` would join.
  TokenId joint_candidate_ = kNoToken;
  size_t joint_end_ = 0;
  // Location cursor: line and column of byte `loc_off_`. Tokens are located
  // in order, so it only moves forward except for an error at an earlier
  // character.
  size_t loc_off_ = 0;
  uint32_t loc_line_ = 1;
  uint32_t loc_col_ = 1;
  size_t text_start_ = 0;  // past a byte order mark
};

struct UnicodeNames {
  static size_t width(scan::Text t, size_t off) { return scan::utf8_width(t[off]); }
  static uint32_t decode(scan::Text t, size_t off, size_t* width) {
    if (off >= t.n) {
      *width = 0;
      return kEnd;
    }
    size_t len = scan::utf8_width(t[off]);
    *width = len;
    if (len == 1) return t[off];
    uint32_t c = t[off] & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (t[off + k] & 0x3F);
    return c;
  }
  static bool starts(scan::Text t, size_t off) {
    size_t w;
    return is_id_start(decode(t, off, &w));
  }
  static size_t end(scan::Text t, size_t off) {
    for (;;) {
      size_t w;
      if (!is_id_continue(decode(t, off, &w))) return off;
      off += w;
    }
  }
};

uint32_t Lexer::char_at(size_t off, size_t* width) const {
  size_t w;
  uint32_t c = UnicodeNames::decode(text_, off, &w);
  if (width) *width = w;
  return c;
}

size_t Lexer::eat_ident_continue(size_t off) const { return UnicodeNames::end(text_, off); }

SourceLocation Lexer::locate(size_t off, size_t len) {
  if (off < loc_off_) {
    loc_off_ = text_start_;
    loc_line_ = 1;
    loc_col_ = 1;
  }
  for (; loc_off_ < off && loc_off_ < n_; ++loc_off_) {
    auto b = static_cast<unsigned char>(src_[loc_off_]);
    if (b == '\n') {
      ++loc_line_;
      loc_col_ = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++loc_col_;
    }
  }
  // A column counts characters, so a position inside a multi-byte character
  // (never asked for) would still land on that character.
  return SourceLocation{loc_line_, loc_col_, static_cast<uint32_t>(off),
                        static_cast<uint32_t>(len)};
}

// ---------------------------------------------------------------------------
// Emitting

void Lexer::emit_punct(char c, size_t off) {
  if (joint_candidate_ != kNoToken && joint_end_ == off) {
    store_[joint_candidate_].spacing = Spacing::Joint;
  }
  joint_candidate_ = own(store_.add_punct(c, Spacing::Alone, span(off, 1)));
  joint_end_ = off + 1;
}

void Lexer::emit_ident(size_t off, size_t end, size_t name_off, bool raw) {
  joint_candidate_ = kNoToken;
  own(store_.add_ident(src_.substr(name_off, end - name_off), span(off, end - off), raw));
}

void Lexer::emit_literal(size_t off, size_t end) {
  joint_candidate_ = kNoToken;
  std::string_view text = src_.substr(off, end - off);
  SpanId s = span(off, end - off);
  if (text.find('\r') == std::string_view::npos) {
    own(store_.add_literal(text, s));
    return;
  }
  // The compiler reads source with CRLF line ends made LF, so a literal that
  // spans lines carries LF only.
  std::string normal;
  normal.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normal += text[i];
  }
  own(store_.add_literal(normal, s));
}

void Lexer::emit_lifetime(size_t off, size_t end, size_t name_off, bool raw) {
  joint_candidate_ = kNoToken;
  own(store_.add_punct('\'', Spacing::Joint, span(off, 1)));
  own(store_.add_ident(src_.substr(name_off, end - name_off), span(off + 1, end - off - 1), raw));
}

// `#[doc = "..."]`, or `#![doc = "..."]` for an inner comment. The literal is
// an ordinary string literal with escapes, as the compiler hands it to a
// macro: `"`, `'` and `\` escaped, newlines and tabs as `\n` `\t`, other
// controls and invisible characters as `\u{..}`.
void Lexer::emit_doc(size_t off, size_t len, bool inner, std::string_view content) {
  joint_candidate_ = kNoToken;
  std::string lit = "\"";
  for (size_t i = 0; i < content.size();) {
    auto b = static_cast<unsigned char>(content[i]);
    if (b == '\r' && i + 1 < content.size() && content[i + 1] == '\n') {
      ++i;
      continue;
    }
    size_t w = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
    uint32_t c = char_at(static_cast<size_t>(content.data() - src_.data()) + i);
    switch (c) {
      case '"': lit += "\\\""; break;
      case '\'': lit += "\\'"; break;
      case '\\': lit += "\\\\"; break;
      case '\n': lit += "\\n"; break;
      case '\t': lit += "\\t"; break;
      case '\r': lit += "\\r"; break;
      case 0: lit += "\\0"; break;
      default:
        if (needs_unicode_escape(c)) {
          lit += "\\u{";
          append_hex(lit, c);
          lit += '}';
        } else {
          lit.append(content.substr(i, w));
        }
    }
    i += w;
  }
  lit += '"';
  SpanId s = span(off, len);
  own(store_.add_punct('#', Spacing::Alone, s));
  if (inner) own(store_.add_punct('!', Spacing::Alone, s));
  TokenId open = own(store_.open_group(Delimiter::Bracket, s, s, s));
  own(store_.add_ident("doc", s));
  own(store_.add_punct('=', Spacing::Alone, s));
  own(store_.add_literal(lit, s));
  own(store_.close_group(open));
}

// ---------------------------------------------------------------------------
// Comments, the start of the file

void Lexer::skip_bom_and_shebang() {
  if (src_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = loc_off_ = text_start_ = 3;
  if (src_.substr(pos_, 2) != "#!") return;
  // `#!` starts an inner attribute when the next token (past whitespace and
  // plain comments) is `[`; otherwise the line is a shebang.
  size_t p = pos_ + 2;
  while (p < n_) {
    size_t w;
    uint32_t c = char_at(p, &w);
    bool comment = c == '/' && (byte(p + 1) == '/' || byte(p + 1) == '*') &&
                   scan::comment_kind(text_, p) == scan::Comment::Plain;
    if (c == ' ' || (c >= '\t' && c <= '\r') || is_unicode_space(c)) {
      p += w;
    } else if (comment && byte(p + 1) == '/') {
      p = scan::line_comment_end(text_, p);
    } else if (comment) {
      p = scan::block_comment_end(text_, p);
      if (p == scan::kNoEnd) p = n_;
    } else {
      break;
    }
  }
  if (byte(p) == '[') return;
  while (pos_ < n_ && src_[pos_] != '\n') ++pos_;
}

// A frontmatter: at the top of a file, after the shebang if there is one
// and blank lines, a line of three or more `-` (an infostring may follow
// them: `---cargo`), then any lines up to a line of as many `-`. Nightly
// compilers read it as a script's metadata and lex it as no tokens at all,
// as this does, like a comment.
Status Lexer::frontmatter() {
  size_t p = pos_, line = pos_;
  while (p < n_ && scan::is_ascii_space(byte(p))) {
    if (byte(p) == '\n') line = p + 1;
    ++p;
  }
  if (p != line || src_.substr(p, 3) != "---") return ok_status();
  size_t open = p;
  while (byte(p) == '-') ++p;
  size_t dashes = p - open;
  auto blank = [&](size_t q) {
    while (byte(q) == ' ' || byte(q) == '\t') ++q;
    return byte(q) == '\r' && byte(q + 1) == '\n' ? q + 1 : q;
  };
  p = blank(p);
  // The infostring: a name, and `.` or `-` within it.
  if (is_id_start(char_at(p))) {
    for (size_t w; is_id_continue(char_at(p, &w)) || byte(p) == '.' || byte(p) == '-';)
      p += byte(p) == '.' || byte(p) == '-' ? 1 : w;
    p = blank(p);
  }
  if (p < n_ && byte(p) != '\n') return fail(p, "invalid infostring for frontmatter");
  while (p < n_) {
    size_t start = p + 1;  // past the line break
    size_t q = start;
    while (byte(q) == '-') ++q;
    size_t end = q - start == dashes ? blank(q) : q;
    if (q - start == dashes && (end >= n_ || byte(end) == '\n')) {
      pos_ = end;
      return ok_status();
    }
    p = scan::line_comment_end(text_, start);
  }
  return fail(open, "unclosed frontmatter");
}

Status Lexer::line_comment() {
  size_t off = pos_;
  size_t end = scan::line_comment_end(text_, off);
  pos_ = end;
  scan::Comment kind = scan::comment_kind(text_, off);
  if (kind == scan::Comment::Plain) return ok_status();
  if (end > off && src_[end - 1] == '\r') --end;
  size_t cr = src_.substr(off, end - off).find('\r');
  if (cr != std::string_view::npos) return fail(off + cr, "bare CR not allowed in doc comment");
  emit_doc(off, end - off, kind == scan::Comment::InnerDoc, src_.substr(off + 3, end - off - 3));
  return ok_status();
}

Status Lexer::block_comment() {
  size_t off = pos_;
  scan::Comment kind = scan::comment_kind(text_, off);
  size_t p = scan::block_comment_end(text_, off);
  if (p == scan::kNoEnd) {
    return fail(off, kind != scan::Comment::Plain ? "unterminated block doc comment"
                                                  : "unterminated block comment");
  }
  pos_ = p;
  if (kind == scan::Comment::Plain) return ok_status();
  std::string_view content = src_.substr(off + 3, p - 2 - (off + 3));
  for (size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\r' && (i + 1 == content.size() || content[i + 1] != '\n')) {
      return fail(off + 3 + i, "bare CR not allowed in doc comment");
    }
  }
  emit_doc(off, p - off, kind == scan::Comment::InnerDoc, content);
  return ok_status();
}

// ---------------------------------------------------------------------------
// Groups

void Lexer::open_group(Delimiter d, char closer) {
  joint_candidate_ = kNoToken;
  SpanId open_span = span(pos_, 1);
  // The closing delimiter and the whole group are located when the group
  // closes; their span ids are reserved now because the store takes them
  // with the open entry.
  SpanId close_span = map_.add({});
  SpanId group_span = map_.add({});
  TokenId id = own(store_.open_group(d, open_span, close_span, group_span));
  groups_.push_back({id, pos_, close_span, group_span, closer});
  ++pos_;
}

Status Lexer::close_group(char closer) {
  joint_candidate_ = kNoToken;
  std::string shown = std::string("`") + closer + "`";
  if (groups_.empty()) return fail(pos_, "unexpected closing delimiter: " + shown);
  const OpenGroup& g = groups_.back();
  if (g.closer != closer) return fail(pos_, "mismatched closing delimiter: " + shown);
  map_.locations[g.close_span] = locate(pos_, 1);
  SourceLocation whole = map_.locations[store_[g.open].span];
  whole.length = static_cast<uint32_t>(pos_ + 1 - g.offset);
  map_.locations[g.group_span] = whole;
  own(store_.close_group(g.open));
  groups_.pop_back();
  ++pos_;
  return ok_status();
}

// ---------------------------------------------------------------------------
// Identifiers and lifetimes

Status Lexer::ident_or_prefix(size_t off) {
  size_t end = eat_ident_continue(off);
  BS_TRY(check_glued(end));
  unsigned char next = byte(end);
  if (edition_ >= 2021 && (next == '#' || next == '"' || next == '\'')) {
    return fail(off, "prefix `" + std::string(src_.substr(off, end - off)) + "` is unknown");
  }
  emit_ident(off, end, off, false);
  pos_ = end;
  return ok_status();
}

bool is_unrawable(std::string_view name) { return keyword::has(name, keyword::NoRaw); }

Status Lexer::raw_ident(size_t off) {
  size_t end = eat_ident_continue(off + 2);
  BS_TRY(check_glued(end));
  std::string_view name = src_.substr(off + 2, end - off - 2);
  if (is_unrawable(name)) {
    std::string message = "`";
    message.append(name);
    message += "` cannot be a raw identifier";
    return fail(off, message);
  }
  emit_ident(off, end, off + 2, true);
  pos_ = end;
  return ok_status();
}

// `'` starts a lifetime or a character literal (scan::quote).
Status Lexer::quote() {
  size_t off = pos_;
  scan::Quote q = scan::quote<UnicodeNames>(text_, off, edition_ >= 2021);
  if (q.kind == scan::Quote::Char) return single_quoted(off, off, Quoted::Char);
  BS_TRY(check_glued(q.end));
  if (q.kind == scan::Quote::RawLifetime) {
    std::string_view name = src_.substr(q.name, q.end - q.name);
    if (is_unrawable(name)) {
      return fail(off, "`" + std::string(name) + "` cannot be a raw lifetime");
    }
    emit_lifetime(off, q.end, q.name, true);
    pos_ = q.end;
    return ok_status();
  }
  if (is_ascii_digit(byte(off + 1))) return fail(off, "lifetimes cannot start with a number");
  if (edition_ >= 2021 && byte(q.end) == '#') {
    return fail(off, "prefix `" + std::string(src_.substr(off, q.end - off)) + "` is unknown");
  }
  emit_lifetime(off, q.end, off + 1, false);
  pos_ = q.end;
  return ok_status();
}

// ---------------------------------------------------------------------------
// Quoted literals

// A character or byte literal whose prefix starts at `off` and whose opening
// quote is at `quote`.
Status Lexer::single_quoted(size_t off, size_t quote, Quoted kind) {
  size_t end = scan::single_quoted_end<UnicodeNames>(text_, quote);
  if (end == scan::kNoEnd) {
    return fail(
        off, kind == Quoted::Char ? "unterminated character literal" : "unterminated byte literal");
  }
  return finish_quoted(off, quote + 1, end - 1, end, kind);
}

Status Lexer::double_quoted(size_t off, size_t quote, Quoted kind) {
  bool cr = false;  // the contents' check reports a carriage return
  size_t end = scan::double_quoted_end(text_, quote, &cr);
  if (end == scan::kNoEnd) {
    return fail(off, kind == Quoted::Str       ? "unterminated double quote string"
                     : kind == Quoted::ByteStr ? "unterminated double quote byte string"
                                               : "unterminated C string");
  }
  return finish_quoted(off, quote + 1, end - 1, end, kind);
}

// A raw string whose prefix (`r`, `br`, `cr`) starts at `off`; the `#`s or
// the quote start at `hashes`.
Status Lexer::raw_string(size_t off, size_t hashes, Quoted kind) {
  scan::RawString r = scan::raw_string(text_, hashes);
  switch (r.problem) {
    case scan::RawString::None: break;
    case scan::RawString::Unterminated: return fail(off, "unterminated raw string");
    case scan::RawString::BadDelimiter:
      return fail(r.at,
                  "found invalid character; only `#` is allowed in raw string delimitation: " +
                      show_char(char_at(r.at)));
    case scan::RawString::TooManyHashes:
      return fail(off,
                  "too many `#` symbols: raw strings may be delimited by up to 255 `#` "
                  "symbols, but found " +
                      std::to_string(r.hashes));
  }
  return finish_quoted(off, r.content, r.close, r.end, kind);
}

// The common end of every quoted literal starting at `off`: its contents
// [begin, end) checked, the suffix after `after` taken, the token emitted.
Status Lexer::finish_quoted(size_t off, size_t begin, size_t end, size_t after, Quoted kind) {
  BS_TRY(check_contents(begin, end, kind, off));
  size_t literal_end;
  BS_TRY(eat_suffix(after, &literal_end));
  emit_literal(off, literal_end);
  pos_ = literal_end;
  return ok_status();
}

Status Lexer::check_contents(size_t begin, size_t end, Quoted kind, size_t literal_off) {
  bool raw = kind == Quoted::RawStr || kind == Quoted::RawByteStr || kind == Quoted::RawCStr;
  uint32_t units = 0;
  for (size_t p = begin; p < end;) {
    size_t w;
    uint32_t c = char_at(p, &w);
    if (c == '\\' && !raw) {
      BS_TRY(check_escape(p, kind, &p, &units));
      continue;
    }
    if (is_single(kind) && (c == '\'' || c == '\n' || c == '\r' || c == '\t')) {
      return fail(p, std::string(kind == Quoted::Char ? "character" : "byte") +
                         " constant must be escaped: `" + show_char(c) + "`");
    }
    if (c == '\r' && byte(p + 1) != '\n') {
      return fail(p, std::string("bare CR not allowed in ") + literal_noun(kind));
    }
    if (is_byte_kind(kind) && c >= 0x80) {
      return fail(p, std::string("non-ASCII character in ") + literal_noun(kind));
    }
    if (is_c_kind(kind) && c == 0) {
      return fail(p, "null characters in C string literals are not supported");
    }
    ++units;
    p += w;
  }
  if (is_single(kind) && units != 1) {
    if (units == 0) {
      return fail(begin, kind == Quoted::Char ? "empty character literal" : "empty byte literal");
    }
    return fail(literal_off, kind == Quoted::Char
                                 ? "character literal may only contain one codepoint"
                                 : "byte literal may only contain one byte");
  }
  return ok_status();
}

// The escape whose `\` is at `at`; `*next` is set past it.
Status Lexer::check_escape(size_t at, Quoted kind, size_t* next, uint32_t* units) {
  size_t w;
  uint32_t c = char_at(at + 1, &w);
  ++*units;
  switch (c) {
    case 'n':
    case 'r':
    case 't':
    case '\\':
    case '\'':
    case '"': *next = at + 2; return ok_status();
    case '0':
      if (is_c_kind(kind))
        return fail(at, "null characters in C string literals are not supported");
      *next = at + 2;
      return ok_status();
    case 'x': {
      uint32_t value = 0;
      for (size_t k = 0; k < 2; ++k) {
        uint32_t d = char_at(at + 2 + k);
        if (d == kEnd || d == '"' || (d == '\'' && is_single(kind))) {
          return fail(at, "numeric character escape is too short");
        }
        if (!is_hex_digit(d)) {
          return fail(at + 2 + k,
                      "invalid character in numeric character escape: `" + show_char(d) + "`");
        }
        value = value * 16 + (is_ascii_digit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
      }
      if (value > 0x7F && !is_byte_kind(kind) && !is_c_kind(kind)) {
        return fail(at, "out of range hex escape");
      }
      if (value == 0 && is_c_kind(kind)) {
        return fail(at, "null characters in C string literals are not supported");
      }
      *next = at + 4;
      return ok_status();
    }
    case 'u': {
      if (byte(at + 2) != '{') return fail(at, "incorrect unicode escape sequence");
      if (is_byte_kind(kind)) {
        return fail(at, std::string("unicode escape in ") + literal_noun(kind));
      }
      size_t p = at + 3;
      if (byte(p) == '_') return fail(p, "invalid start of unicode escape: `_`");
      uint32_t value = 0;
      int digits = 0;
      for (;; ++p) {
        uint32_t d = char_at(p);
        if (d == '}') break;
        if (d == '_') continue;
        if (d == kEnd || d == '"' || d == '\'') return fail(at, "unterminated unicode escape");
        if (!is_hex_digit(d)) {
          return fail(p, "invalid character in unicode escape: `" + show_char(d) + "`");
        }
        if (++digits > 6) return fail(at, "overlong unicode escape");
        value = value * 16 + (is_ascii_digit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
      }
      if (digits == 0) return fail(at, "empty unicode escape");
      if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return fail(at, "invalid unicode character escape");
      }
      if (value == 0 && is_c_kind(kind)) {
        return fail(at, "null characters in C string literals are not supported");
      }
      *next = p + 1;
      return ok_status();
    }
    case '\n':
    case '\r':
      if (!is_single(kind)) {
        // A line continuation: the newline and the whitespace after it are
        // not part of the value.
        --*units;
        size_t p = at + 1;
        while (byte(p) == ' ' || byte(p) == '\t' || byte(p) == '\n' || byte(p) == '\r') ++p;
        *next = p;
        return ok_status();
      }
      [[fallthrough]];
    default:
      if (c == kEnd) return fail(at, "unterminated escape");
      return fail(at + 1, "unknown character escape: `" + show_char(c) + "`");
  }
}

// ---------------------------------------------------------------------------
// Numbers

// Integer or float (scan::number), any identifier written right after it
// its suffix.
Status Lexer::number(size_t off) {
  scan::Number r = scan::number<UnicodeNames>(text_, off);
  switch (r.problem) {
    case scan::Number::None: break;
    case scan::Number::NoDigits: return fail(off, "no valid digits found for number");
    case scan::Number::NoExponentDigits:
      return fail(off, "expected at least one digit in exponent");
    case scan::Number::FloatInBase:
      return fail(off, std::string(r.base == 2   ? "binary"
                                   : r.base == 8 ? "octal"
                                                 : "hexadecimal") +
                           " float literal is not supported");
    case scan::Number::DigitOutOfBase:
      return fail(r.at, "invalid digit for a base " + std::to_string(r.base) + " literal");
  }
  size_t end;
  BS_TRY(eat_suffix(r.end, &end));
  emit_literal(off, end);
  pos_ = end;
  return ok_status();
}

// ---------------------------------------------------------------------------
// Punctuation and the main loop

Status Lexer::punct() {
  char c = src_[pos_];
  if (c == '#' && edition_ >= 2024 && (byte(pos_ + 1) == '"' || byte(pos_ + 1) == '#')) {
    size_t p = pos_;
    while (byte(p) == '#') ++p;
    return fail(
        pos_, byte(p) == '"' ? "invalid string literal" : "reserved multi-hash token is forbidden");
  }
  emit_punct(c, pos_);
  ++pos_;
  return ok_status();
}

Status Lexer::run() {
  size_t bad = find_invalid_utf8(src_);
  if (bad != std::string_view::npos) {
    return CompileError{"stream did not contain valid UTF-8", span(bad, 1)};
  }
  skip_bom_and_shebang();
  if (frontmatter_) BS_TRY(frontmatter());
  while (pos_ < n_) {
    unsigned char b = byte(pos_);
    switch (b) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
      case '\v':
      case '\f': ++pos_; continue;
      case '/':
        if (byte(pos_ + 1) == '/') {
          BS_TRY(line_comment());
        } else if (byte(pos_ + 1) == '*') {
          BS_TRY(block_comment());
        } else {
          BS_TRY(punct());
        }
        continue;
      case '(': open_group(Delimiter::Parenthesis, ')'); continue;
      case '[': open_group(Delimiter::Bracket, ']'); continue;
      case '{': open_group(Delimiter::Brace, '}'); continue;
      case ')':
      case ']':
      case '}': BS_TRY(close_group(static_cast<char>(b))); continue;
      case '\'': BS_TRY(quote()); continue;
      case '"': BS_TRY(double_quoted(pos_, pos_, Quoted::Str)); continue;
      case 'r':
      case 'b':
      case 'c': {
        scan::Prefixed p = scan::prefixed<UnicodeNames>(text_, pos_, edition_ >= 2021);
        bool byte_prefix = b == 'b';
        switch (p.kind) {
          case scan::Prefixed::Name: BS_TRY(ident_or_prefix(pos_)); break;
          case scan::Prefixed::RawName: BS_TRY(raw_ident(pos_)); break;
          case scan::Prefixed::ByteChar: BS_TRY(single_quoted(pos_, p.at, Quoted::Byte)); break;
          case scan::Prefixed::Str:
            BS_TRY(double_quoted(pos_, p.at, byte_prefix ? Quoted::ByteStr : Quoted::CStr));
            break;
          case scan::Prefixed::RawStr:
            BS_TRY(raw_string(pos_, p.at,
                              b == 'r'      ? Quoted::RawStr
                              : byte_prefix ? Quoted::RawByteStr
                                            : Quoted::RawCStr));
            break;
        }
        continue;
      }
      default: break;
    }
    if (is_ascii_digit(b)) {
      BS_TRY(number(pos_));
      continue;
    }
    if (is_punct_char(b)) {
      BS_TRY(punct());
      continue;
    }
    size_t w;
    uint32_t c = char_at(pos_, &w);
    if (is_id_start(c)) {
      BS_TRY(ident_or_prefix(pos_));
      continue;
    }
    if (is_unicode_space(c)) {
      pos_ += w;
      continue;
    }
    return fail(pos_, "unknown start of token: " + show_char(c));
  }
  if (!groups_.empty()) {
    return fail(groups_.back().offset, "this file contains an unclosed delimiter");
  }
  return ok_status();
}

}  // namespace

Result<TokenRange> lex(std::string_view source, TokenStore& store, SourceMap& map,
                       LexOptions options) {
  auto begin = store.size();
  store.reserve(begin + source.size() / 3 + 16, 0);
  Lexer lexer(source, store, map, options);
  Status status = lexer.run();
  if (!status.ok()) return status.take_error();
  return TokenRange{begin, store.size(), kCallSite};
}

}  // namespace boxspring
