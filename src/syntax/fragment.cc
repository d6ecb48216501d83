/*
 * Gathers token ids and spacings in items_, in call order, and parses a finished range back into a
 * tree node. Calls chain by returning the fragment, and each close() ends the innermost group
 * still open.
 */
#include "syntax/fragment.h"

namespace boxspring {

Fragment& Fragment::ident(std::string_view name) {
  items_.push_back({store_.add_ident(name, span_), Spacing::Alone});
  return *this;
}

Fragment& Fragment::punct(std::string_view op) {
  for (size_t i = 0; i < op.size(); ++i) {
    // For `..=` the spacings are Joint, Joint, Alone, so the three characters read as one
    // operator.
    Spacing s = i + 1 < op.size() ? Spacing::Joint : Spacing::Alone;
    items_.push_back({store_.add_punct(op[i], s, span_), s});
  }
  return *this;
}

Fragment& Fragment::lifetime(std::string_view name) {
  items_.push_back({store_.add_punct('\'', Spacing::Joint, span_), Spacing::Joint});
  return ident(name);
}

Fragment& Fragment::open(Delimiter d) {
  TokenId id = store_.open_group(d, span_, span_, span_);
  opens_.push_back(id);
  items_.push_back({id, Spacing::Alone});
  return *this;
}

Fragment& Fragment::close() {
  // Needs an earlier open() not yet closed, since back() requires a non-empty vector.
  items_.push_back({store_.close_group(opens_.back()), Spacing::Alone});
  opens_.pop_back();
  return *this;
}

Fragment& Fragment::tokens(std::span<const PrintedToken> printed) {
  items_.insert(items_.end(), printed.begin(), printed.end());
  return *this;
}

Fragment& Fragment::node(const Tree& tree, NodeId node) {
  Printer(store_, tree).print(node, items_);
  return *this;
}

Result<NodeId> read_back(TokenStore& store, Tree& tree, TokenRange fragment, ParseStep step) {
  Parser parser(store, tree, fragment);
  Status s = parse_whole(parser, [&] { return (parser.*step)(); });
  if (!s.ok()) return s.take_error();
  const auto& top = parser.top_pieces();
  // A successful step is not enough: no piece, several pieces or a bare token give no single node
  // to return.
  if (top.size() != 1 || !top[0].is_node())
    return CompileError{"fragment did not read back as one node", kCallSite};
  return top[0].node();
}

}  // namespace boxspring
