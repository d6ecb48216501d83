#include "render.h"

#include <string_view>
#include <vector>

#include "syntax/keywords.h"

namespace boxspring::tool {
namespace {

const Token& tok(const RenderItem& t) { return (*t.store)[t.id]; }
std::string_view text(const RenderItem& t) { return t.store->text(t.id); }
bool is_ident(const RenderItem& t) { return tok(t).kind == TokenKind::Ident; }
bool is_literal(const RenderItem& t) { return tok(t).kind == TokenKind::Literal; }
bool is_word(const RenderItem& t) { return is_ident(t) || is_literal(t); }
bool is_punct(const RenderItem& t, char c = 0) {
  return tok(t).kind == TokenKind::Punct && (c == 0 || tok(t).ch == c);
}
bool is_open(const RenderItem& t, Delimiter d) {
  return tok(t).kind == TokenKind::GroupOpen && tok(t).delim == d;
}
bool is_close(const RenderItem& t, Delimiter d) {
  return tok(t).kind == TokenKind::GroupClose && tok(t).delim == d;
}
bool is_none_group(const RenderItem& t) {
  return (tok(t).kind == TokenKind::GroupOpen || tok(t).kind == TokenKind::GroupClose) &&
         tok(t).delim == Delimiter::None;
}

// Words after which `(`, `-`, `&`, `*`, `|` or `<` start something new
// rather than continue a value.
bool is_keyword(const RenderItem& t) {
  return is_ident(t) && !tok(t).raw && keyword::has(text(t), keyword::Leads);
}

// Keywords whose next name may take generic parameters: `fn f<T>`.
bool declares_generics(const RenderItem& t) {
  return is_ident(t) && !tok(t).raw && keyword::has(text(t), keyword::Generics);
}

bool ends_value(const RenderItem& t) {
  if (is_literal(t)) return true;
  if (is_ident(t)) return !is_keyword(t) || text(t) == "self" || text(t) == "Self";
  return is_close(t, Delimiter::Parenthesis) || is_close(t, Delimiter::Bracket) || is_punct(t, '?');
}

// An integer literal without a suffix, which a `.` written right after it
// would turn into a float (or, for `0x..`, into an error).
bool is_integer_text(std::string_view s) {
  std::string_view digits = "0123456789_";
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    if (s[1] == 'x') digits = "0123456789abcdefABCDEF_";
    s.remove_prefix(2);
  }
  return !s.empty() && s.find_first_not_of(digits) == std::string_view::npos;
}

// An operator: a run of punctuation characters each joined to the next.
struct Op {
  std::string text;
  size_t first = 0;
  size_t last = 0;
  bool space_before = true;
  bool space_after = true;
  bool generic_close = false;  // `>` closing generics: `f::<T>()` keeps `(` close
};

class Renderer {
 public:
  explicit Renderer(std::span<const RenderItem> items) : items_(items) {}
  std::string run();

 private:
  void find_ops();
  const Op* op_at(size_t i) const { return op_of_[i] >= 0 ? &ops_[op_of_[i]] : nullptr; }
  bool space_between(size_t i) const;  // between items i-1 and i
  void newline() {
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    if (!out_.empty() && out_.back() != '\n') out_ += '\n';
    at_line_start_ = true;
  }
  void write(std::string_view s) {
    if (at_line_start_) {
      out_.append(static_cast<size_t>(depth_ > 0 ? depth_ : 0) * 4, ' ');
      at_line_start_ = false;
    }
    out_.append(s);
  }
  void write_token(const RenderItem& t);

  std::span<const RenderItem> items_;
  std::vector<Op> ops_;
  std::vector<int> op_of_;
  std::string out_;
  int depth_ = 0;
  bool at_line_start_ = true;
};

// Rust's operators of more than one character, longest first.
constexpr std::string_view kLongOps[] = {
    "<<=", ">>=", "...", "..=", "::", "->", "=>", "==", "!=", "<=", ">=", "&&",
    "||",  "+=",  "-=",  "*=",  "/=", "%=", "^=", "&=", "|=", "<<", ">>", ".."};

// Splits runs of joined punctuation into operators, and chooses the spaces
// around each from its neighbours: prefix or binary, generics or
// comparison, closure bars or bit-or. A joined run is not always one
// operator (`>,` is joined too), so runs are split by the longest operator.
void Renderer::find_ops() {
  struct Level {
    int generics = 0;
    bool closure_params = false;
  };
  std::vector<Level> levels(1);
  op_of_.assign(items_.size(), -1);
  for (size_t i = 0; i < items_.size(); ++i) {
    const RenderItem& t = items_[i];
    if (tok(t).kind == TokenKind::GroupOpen) {
      levels.emplace_back();
      continue;
    }
    if (tok(t).kind == TokenKind::GroupClose) {
      if (levels.size() > 1) levels.pop_back();
      continue;
    }
    if (!is_punct(t)) continue;
    Level& level = levels.back();
    // The characters joined to this one, up to three.
    std::string run(1, tok(t).ch);
    for (size_t j = i;
         run.size() < 3 && j + 1 < items_.size() && items_[j].spacing == Spacing::Joint &&
         !is_punct(items_[j], '\'') && is_punct(items_[j + 1]) && !is_punct(items_[j + 1], '\'');
         ++j) {
      run += tok(items_[j + 1]).ch;
    }
    Op op;
    op.first = i;
    op.text = run.substr(0, 1);
    bool closes_generics = run[0] == '>' && level.generics > 0;
    if (!closes_generics) {
      for (std::string_view long_op : kLongOps) {
        if (std::string_view(run).substr(0, long_op.size()) == long_op) {
          op.text = std::string(long_op);
          break;
        }
      }
    }
    op.last = i + op.text.size() - 1;
    std::string_view s = op.text;
    const RenderItem* prev = i > 0 ? &items_[i - 1] : nullptr;
    bool value = prev && ends_value(*prev);
    bool after_path_sep = !ops_.empty() && ops_.back().last + 1 == i && ops_.back().text == "::";
    auto set = [&](bool before, bool after) {
      op.space_before = before;
      op.space_after = after;
    };
    if (closes_generics) {
      --level.generics;
      op.generic_close = true;
      set(false, true);
    } else if (s == "," || s == ";" || s == ":") {
      set(false, true);
    } else if (s == "::") {
      // `dyn ::core::x`, but `crate::x`.
      set(prev && is_keyword(*prev) && text(*prev) != "crate", false);
    } else if (s == "." || s == ".." || s == "..=" || s == "...") {
      set(false, false);
    } else if (s == "?") {
      set(!value, value);  // `x?` or `?Sized`
    } else if (s == "#" || s == "$" || s == "~") {
      set(true, false);
    } else if (s == "!") {
      bool macro = prev && is_ident(*prev) && !is_keyword(*prev);
      set(!macro, false);
    } else if (s == "&" || s == "*" || s == "-" || s == "&&") {
      set(true, value);
    } else if (s == "<") {
      bool generic = after_path_sep || !value ||
                     (prev && is_ident(*prev) && !text(*prev).empty() && text(*prev)[0] >= 'A' &&
                      text(*prev)[0] <= 'Z') ||
                     (i >= 2 && declares_generics(items_[i - 2]));
      if (generic) {
        ++level.generics;
        set(false, false);
      }
    } else if (s == "|") {
      if (!value) {
        level.closure_params = true;
        set(true, false);
      } else if (level.closure_params) {
        level.closure_params = false;
        set(false, true);
      }
    }
    for (size_t k = op.first; k <= op.last; ++k) op_of_[k] = static_cast<int>(ops_.size());
    ops_.push_back(std::move(op));
    i = ops_.back().last;
  }
}

bool Renderer::space_between(size_t i) const {
  const RenderItem& prev = items_[i - 1];
  const RenderItem& cur = items_[i];
  // `# !` of an inner doc comment reads better as `#!`; the lexer then marks
  // the `#` joint, which changes nothing for an attribute.
  if (is_punct(prev, '#') && is_punct(cur, '!') && i + 1 < items_.size() &&
      is_open(items_[i + 1], Delimiter::Bracket)) {
    return false;
  }
  // What the lexer needs. A lifetime's `'` is no punctuation to the lexer, so
  // it may touch the character before it.
  if (is_punct(prev) && is_punct(cur) && !is_punct(cur, '\'')) {
    if (prev.spacing == Spacing::Alone) return true;
    return is_punct(prev, '/') && (is_punct(cur, '/') || is_punct(cur, '*'));
  }
  if (is_punct(prev, '\'') && prev.spacing == Spacing::Joint) return false;
  if (is_word(prev) && (is_word(cur) || is_punct(cur, '\'') || is_punct(cur, '#'))) return true;
  if (is_punct(prev, '#') && is_literal(cur)) return true;
  if (is_literal(prev) && is_punct(cur, '.')) {
    // `1. .x`, `1 .5` and `1 . +` would read back as other numbers: a `.`
    // after digits stays out of the number only before a name or a second
    // `.`.
    std::string_view t = text(prev);
    if (!t.empty() && t.back() == '.') return true;
    const RenderItem* after = i + 1 < items_.size() ? &items_[i + 1] : nullptr;
    bool outside =
        after && (is_ident(*after) || (cur.spacing == Spacing::Joint && is_punct(*after, '.')));
    if (is_integer_text(t) && !outside) return true;
  }
  if (is_punct(prev) && prev.spacing == Spacing::Joint) return false;

  // Readability only.
  if (is_open(prev, Delimiter::Parenthesis) || is_open(prev, Delimiter::Bracket)) return false;
  if (is_close(cur, Delimiter::Parenthesis) || is_close(cur, Delimiter::Bracket)) return false;
  if (const Op* op = op_at(i); op && op->first == i) {
    if (op->text == "'") return !(is_punct(prev, '<') || is_punct(prev, '&'));
    return op->space_before;
  }
  if (const Op* op = op_at(i - 1); op && op->last == i - 1) {
    if (op->generic_close && is_open(cur, Delimiter::Parenthesis)) return false;
    if (op->text == "!" && is_open(cur, Delimiter::Brace)) return true;
    return op->space_after;
  }
  if (is_open(cur, Delimiter::Parenthesis) || is_open(cur, Delimiter::Bracket)) {
    bool lifetime = i >= 2 && is_punct(items_[i - 2], '\'');
    bool call = (is_ident(prev) && !is_keyword(prev) && !lifetime) ||
                is_close(prev, Delimiter::Parenthesis) || is_close(prev, Delimiter::Bracket);
    return !call;
  }
  return true;
}

void Renderer::write_token(const RenderItem& t) {
  const Token& k = tok(t);
  switch (k.kind) {
    case TokenKind::Ident:
      if (k.raw) write("r#");
      write(text(t));
      return;
    case TokenKind::Literal:
      write(t.store->is_created_string(t.id) ? quote_string(text(t)) : std::string(text(t)));
      return;
    case TokenKind::Punct: write(std::string_view(&k.ch, 1)); return;
    case TokenKind::GroupOpen:
      write(k.delim == Delimiter::Parenthesis ? "(" : k.delim == Delimiter::Bracket ? "[" : "{");
      return;
    case TokenKind::GroupClose:
      write(k.delim == Delimiter::Parenthesis ? ")" : k.delim == Delimiter::Bracket ? "]" : "}");
      return;
  }
}

std::string Renderer::run() {
  find_ops();
  // The open groups, and whether a bracket group is an attribute's.
  struct Open {
    Delimiter delim;
    bool attribute;
  };
  std::vector<Open> open;
  auto in_braces = [&] { return open.empty() || open.back().delim == Delimiter::Brace; };
  for (size_t i = 0; i < items_.size(); ++i) {
    const RenderItem& t = items_[i];
    const Token& k = tok(t);
    if (i > 0 && !at_line_start_ && space_between(i)) write(" ");
    if (k.kind == TokenKind::GroupOpen) {
      bool attribute = k.delim == Delimiter::Bracket && i > 0 &&
                       (is_punct(items_[i - 1], '#') ||
                        (is_punct(items_[i - 1], '!') && i > 1 && is_punct(items_[i - 2], '#')));
      open.push_back({k.delim, attribute});
      write_token(t);
      if (k.delim == Delimiter::Brace) {
        ++depth_;
        if (!(i + 1 < items_.size() && is_close(items_[i + 1], Delimiter::Brace))) newline();
      }
      continue;
    }
    if (k.kind == TokenKind::GroupClose) {
      bool attribute = !open.empty() && open.back().attribute;
      if (!open.empty()) open.pop_back();
      if (k.delim != Delimiter::Brace) {
        write_token(t);
        if (attribute && in_braces()) newline();
        continue;
      }
      --depth_;
      if (!is_open(items_[i - 1], Delimiter::Brace)) newline();
      write_token(t);
      // A line break after a closing brace, except before what continues the
      // same expression or list.
      const RenderItem* next = i + 1 < items_.size() ? &items_[i + 1] : nullptr;
      bool continues =
          next &&
          (is_punct(*next, ',') || is_punct(*next, ';') || is_punct(*next, '.') ||
           is_punct(*next, '?') || is_close(*next, Delimiter::Parenthesis) ||
           is_close(*next, Delimiter::Bracket) || (is_ident(*next) && text(*next) == "else"));
      if (!continues && in_braces()) newline();
      continue;
    }
    write_token(t);
    // A joint `;` (in a macro's tokens) must stay joined to what follows.
    if (is_punct(t, ';') && t.spacing == Spacing::Alone && in_braces()) newline();
  }
  newline();
  return out_;
}

}  // namespace

std::string quote_string(std::string_view value) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : value) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[(c >> 4) & 7];
          out += kHex[c & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string render(std::span<const RenderItem> items) {
  // Invisible delimiters print nothing; dropping them first lets every rule
  // look at true neighbours.
  std::vector<RenderItem> visible;
  visible.reserve(items.size());
  for (const RenderItem& t : items) {
    if (!is_none_group(t)) visible.push_back(t);
  }
  return Renderer(visible).run();
}

}  // namespace boxspring::tool
