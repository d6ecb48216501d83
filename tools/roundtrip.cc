#include "roundtrip.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "render.h"

namespace boxspring::tool {

namespace {

Tok tok_of(const TokenStore& store, TokenId id, Spacing spacing) {
  const Token& t = store[id];
  Tok k{t.kind, t.delim, spacing, t.raw, t.ch, {}};
  if (t.kind == TokenKind::Ident) k.text = store.text(id);
  if (t.kind == TokenKind::Literal) {
    k.ch = 0;
    k.text =
        store.is_created_string(id) ? quote_string(store.text(id)) : std::string(store.text(id));
  }
  return k;
}

bool is_punct(const Tok& t, char c) { return t.kind == TokenKind::Punct && t.ch == c; }
bool is_word(const Tok& t, std::string_view w) {
  return t.kind == TokenKind::Ident && !t.raw && t.text == w;
}
bool is_open(const Tok& t, Delimiter d) { return t.kind == TokenKind::GroupOpen && t.delim == d; }

// A normalisation met in one sequence, at `at` of that sequence and at
// `normal` of its normal form.
struct Met {
  Normalisation what;
  size_t at, normal;
};

// One sequence in the form that printing gives it, each token with the
// position it came from.
class Normaliser {
 public:
  explicit Normaliser(const Toks& in) : in_(in) {
    out_.reserve(in.size());
    origin_.reserve(in.size());
    run(0, in.size());
  }
  const Toks& out() const { return out_; }
  // Where the normal form's token `i` came from; the sequence's length past
  // its end.
  size_t origin(size_t i) const { return i < origin_.size() ? origin_[i] : in_.size(); }
  const std::vector<Met>& met() const { return met_; }

 private:
  void push(size_t i) {
    out_.push_back(in_[i]);
    origin_.push_back(i);
  }

  // Does a `<` here open generic parameters? Only a declaring keyword and
  // its name (`fn f<`, `struct S<`, ...) or `impl<` can say so; binders
  // (`for<>`) print exactly as written and are not touched.
  bool opens_generic_params() const {
    size_t n = out_.size();
    if (n >= 1 && is_word(out_[n - 1], "impl")) return true;
    if (n < 2 || out_[n - 1].kind != TokenKind::Ident) return false;
    for (std::string_view k : {"fn", "struct", "enum", "union", "trait", "type"})
      if (is_word(out_[n - 2], k)) return true;
    return false;
  }

  // Reads the generic parameter list whose `<` is at `open`; if it is one,
  // appends its normal form and returns the index past its `>`, else
  // returns `open`.
  size_t generics(size_t open, size_t end) {
    std::vector<std::pair<size_t, size_t>> params;
    size_t start = open + 1;
    int angles = 1, groups = 0;
    size_t i = open + 1;
    for (; i < end; ++i) {
      const Tok& t = in_[i];
      if (t.kind == TokenKind::GroupOpen) ++groups;
      if (t.kind == TokenKind::GroupClose && --groups < 0) return open;
      if (groups > 0) continue;
      if (is_punct(t, '<')) ++angles;
      bool arrow = i > 0 && is_punct(in_[i - 1], '-') && in_[i - 1].spacing == Spacing::Joint;
      if (is_punct(t, '>') && !arrow && --angles == 0) break;
      if (is_punct(t, ',') && angles == 1) {
        params.push_back({start, i});
        start = i + 1;
      }
    }
    if (i == end) return open;
    params.push_back({start, i});
    std::vector<std::pair<size_t, size_t>> lifetimes, others;
    bool reordered = false;
    for (auto [b, e] : params) {
      if (b == e) continue;
      size_t k = b;  // past outer attributes
      while (k + 1 < e && is_punct(in_[k], '#') && is_open(in_[k + 1], Delimiter::Bracket)) {
        int depth = 0;
        for (k = k + 1; k < e; ++k) {
          if (in_[k].kind == TokenKind::GroupOpen) ++depth;
          if (in_[k].kind == TokenKind::GroupClose && --depth == 0) break;
        }
        ++k;
      }
      bool lifetime = k < e && is_punct(in_[k], '\'');
      if (lifetime && !others.empty()) reordered = true;
      (lifetime ? lifetimes : others).push_back({b, e});
    }
    if (lifetimes.empty() && others.empty()) {
      met_.push_back({Normalisation::EmptyGenerics, open, out_.size()});
      return i + 1;
    }
    if (reordered) met_.push_back({Normalisation::LifetimesFirst, open, out_.size()});
    lifetimes.insert(lifetimes.end(), others.begin(), others.end());
    push(open);
    for (size_t p = 0; p < lifetimes.size(); ++p) {
      if (p > 0) {
        out_.push_back(Tok{TokenKind::Punct, Delimiter::None, Spacing::Alone, false, ',', {}});
        origin_.push_back(lifetimes[p].first);
      }
      run(lifetimes[p].first, lifetimes[p].second);
    }
    push(i);
    return i + 1;
  }

  void run(size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const Tok& t = in_[i];
      if (is_word(t, "where")) {
        const Tok* next = i + 1 < end ? &in_[i + 1] : nullptr;
        if (!next || next->kind == TokenKind::GroupClose || is_open(*next, Delimiter::Brace) ||
            is_punct(*next, ';') || is_punct(*next, '=')) {
          met_.push_back({Normalisation::EmptyWhere, i, out_.size()});
          continue;
        }
      }
      if (is_punct(t, '<') && opens_generic_params()) {
        size_t past = generics(i, end);
        if (past != i) {
          i = past - 1;
          continue;
        }
      }
      push(i);
    }
  }

  const Toks& in_;
  Toks out_;
  std::vector<size_t> origin_;
  std::vector<Met> met_;
};

}  // namespace

bool same_token(const Tok& a, const Tok& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Ident: return a.raw == b.raw && a.text == b.text;
    case TokenKind::Literal: return a.text == b.text;
    case TokenKind::Punct: return a.ch == b.ch;
    default: return a.delim == b.delim;
  }
}

Toks toks_of(const TokenStore& store, std::span<const PrintedToken> printed) {
  Toks out;
  out.reserve(printed.size());
  for (const PrintedToken& p : printed) out.push_back(tok_of(store, p.id, p.spacing));
  return out;
}

Toks toks_of(const TokenStore& store, TokenRange range) {
  Toks out;
  out.reserve(range.end - range.begin);
  for (TokenId id = range.begin; id < range.end; ++id)
    out.push_back(tok_of(store, id, store[id].spacing));
  return out;
}

RoundTrip compare_round_trip(const Toks& input, const Toks& printed) {
  Normaliser a(input), b(printed);
  const Toks& x = a.out();
  const Toks& y = b.out();
  RoundTrip r;
  Difference& d = r.difference;
  // Where the two normal forms stop agreeing.
  size_t n = std::min(x.size(), y.size()), i = 0;
  for (; i < n && d.kind == Difference::None; ++i) {
    if (!same_token(x[i], y[i])) {
      d.kind = Difference::Token;
    } else if (x[i].kind == TokenKind::Punct) {
      if (x[i].spacing == Spacing::Alone && y[i].spacing == Spacing::Joint)
        d.kind = Difference::JointGained;
      else if (x[i].ch == '\'' && x[i].spacing != y[i].spacing)
        d.kind = Difference::SpacingChanged;
      else if (x[i].ch == '>' && x[i].spacing == Spacing::Joint && i + 1 < x.size() &&
               (is_punct(x[i + 1], '>') || is_punct(x[i + 1], '=')) &&
               y[i].spacing == Spacing::Alone)
        r.normalised.push_back({Normalisation::SplitCloser, a.origin(i)});
    }
    if (d.kind != Difference::None) break;
  }
  if (d.kind == Difference::None && x.size() != y.size())
    d.kind = x.size() < y.size() ? Difference::PrintedLonger : Difference::InputLonger;
  size_t agreed = i;  // the normal forms agree before this position
  if (d.kind != Difference::None) {
    d.input = a.origin(agreed);
    d.printed = b.origin(agreed);
  }
  // A form that printing changes, met in the printed tokens as well, was
  // printed as written (a macro's body keeps its tokens): no normalisation
  // on either side. Met in the printed tokens alone, printing made it.
  std::vector<bool> kept(a.met().size(), false);
  for (const Met& m : b.met()) {
    auto same_place = [&](const Met& o) { return o.what == m.what && o.normal == m.normal; };
    auto it = std::find_if(a.met().begin(), a.met().end(), same_place);
    if (it != a.met().end()) {
      kept[it - a.met().begin()] = true;
    } else if (m.normal < agreed || (m.normal == agreed && d.kind == Difference::None)) {
      agreed = m.normal;
      d = {Difference::Token, a.origin(agreed), m.at};
    }
  }
  for (size_t k = 0; k < a.met().size(); ++k) {
    const Met& m = a.met()[k];
    if (!kept[k] && (d.kind == Difference::None || m.normal < agreed))
      r.normalised.push_back({m.what, m.at});
  }
  std::stable_sort(r.normalised.begin(), r.normalised.end(),
                   [](const Normalised& l, const Normalised& r) { return l.at < r.at; });
  if (d.kind != Difference::None)
    std::erase_if(r.normalised, [&](const Normalised& m) { return m.at >= d.input; });
  return r;
}

}  // namespace boxspring::tool
