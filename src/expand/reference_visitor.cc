#include "expand/reference_visitor.h"

#include "syntax/move.h"
#include "syntax/views.h"

namespace boxspring {

namespace {

// FNV-1a.
uint32_t hash_text(Str text) {
  uint32_t h = 2166136261u;
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

}  // namespace

bool NameSet::insert(TokenId ident) {
  if (2 * (count_ + 1) > slots_.size()) grow();
  Str name = store_.text(ident);
  size_t mask = slots_.size() - 1;
  for (size_t i = hash_text(name) & mask;; i = (i + 1) & mask) {
    if (slots_[i] == kNoToken) {
      slots_[i] = ident;
      ++count_;
      return true;
    }
    if (store_.text(slots_[i]) == name) return false;
  }
}

void NameSet::grow() {
  Vec<TokenId> old = move(slots_);
  slots_.assign(old.empty() ? 8 : 2 * old.size(), kNoToken);
  count_ = 0;
  for (TokenId t : old)
    if (t != kNoToken) insert(t);
}

LifetimeTokens ReferenceVisitor::copy_of(NodeId lifetime) {
  LifetimeView written(tree_, store_, lifetime);
  return {store_.add_copy(written.apostrophe(), Spacing::Joint),
          store_.add_copy(written.ident(), Spacing::Alone)};
}

NodeId ReferenceVisitor::name_elided() {
  // `life` and the counter in decimal.
  char name[24] = "life";
  char digits[20];
  size_t count = 0;
  for (uint64_t n = counter; count == 0 || n != 0; n /= 10) digits[count++] = '0' + n % 10;
  for (size_t i = 0; i < count; ++i) name[4 + i] = digits[count - 1 - i];
  NodeId created = make_.lifetime(Str(name, 4 + count));
  lifetimes.push_back(ArgLifetime::New(copy_of(created)));
  ++counter;
  return created;
}

// A lifetime that an enclosing `for<...>` declares is not in scope at the
// function, so it cannot be bounded there; it is left alone.
void ReferenceVisitor::record_written(NodeId lifetime) {
  TokenId ident = LifetimeView(tree_, store_, lifetime).ident();
  if (bound_by_binder(store_.text(ident))) return;
  if (written_names_.insert(ident)) lifetimes.push_back(ArgLifetime::Existing(copy_of(lifetime)));
}

bool ReferenceVisitor::is_anonymous(NodeId lifetime) const {
  return store_.text(LifetimeView(tree_, store_, lifetime).ident()) == "_";
}

// `'_` is elision spelled out: where it stands it becomes the next `'lifeN`,
// as an elided reference would.
void ReferenceVisitor::lifetime_in_type(NodeId lifetime) {
  if (is_anonymous(lifetime))
    tree_.set_pieces(lifetime, tree_.pieces(name_elided()));
  else
    record_written(lifetime);
}

void ReferenceVisitor::walk_bounds(NodeId node) {
  for (NodeId child : tree_.children(node)) {
    if (tree_.kind(child) == NodeKind::Lifetime)
      lifetime_in_type(child);
    else
      visit(child);
  }
}

// `&'a mut T`: names an elided lifetime or records a written one; never
// looks inside the referenced type.
void ReferenceVisitor::visit_reference(NodeId reference) {
  ReferenceView ref(tree_, store_, reference);
  if (LifetimeView written = ref.lifetime(); written.exists())
    lifetime_in_type(written.id());
  else
    ref.set_lifetime(name_elided());
}

// `Cursor<'a>`, `Cursor<'_>`.
void ReferenceVisitor::visit_lifetime_arg(NodeId arg) { walk_bounds(arg); }

void ReferenceVisitor::visit_type_dyn_trait(NodeId type) { walk_bounds(type); }

// `Item: Tr + 'a` in generic arguments.
void ReferenceVisitor::visit_assoc_constraint(NodeId constraint) { walk_bounds(constraint); }

// `impl Tr` has no name to put in a where predicate, so the bound goes on
// the type itself: `impl Tr + 'boxspring`. Added after the walk, so the
// created bound is never taken for a written one.
void ReferenceVisitor::visit_type_impl_trait(NodeId type) {
  walk_bounds(type);
  TokenId plus = store_.add_punct('+', Spacing::Alone, kCallSite);
  ImplTraitView(tree_, store_, type).append_bound(make_.lifetime("boxspring"), plus);
  bounded_impl_trait = true;
}

// `*const impl Tr` takes no `+` after the pointee: the bounded type goes in
// parentheses, `*const (impl Tr + 'boxspring)`.
void ReferenceVisitor::visit_type_ptr(NodeId pointer) {
  walk(pointer);
  PointerView ptr(tree_, store_, pointer);
  NodeId pointee = ptr.pointee();
  if (tree_.kind(pointee) != NodeKind::TypeImplTrait) return;
  auto [open, close] = make_.empty_group(Delimiter::Parenthesis);
  ptr.set_pointee(make_.node(NodeKind::TypeParen, {open, Piece::node(pointee), close}));
}

// `[T; N]`: the element is a type of the parameter's, the length a constant.
void ReferenceVisitor::visit_type_array(NodeId array) {
  for (const Piece& p : tree_.pieces(array))
    if (p.is_node()) return visit(p.node());
}

// `&self`, `&'a mut self`: records the receiver's lifetime, naming it
// `'life_self` when elided. A receiver by value or with a type holds `Self`
// itself; a typed receiver's type is walked like a parameter's.
void ReferenceVisitor::visit_receiver(NodeId receiver) {
  ReceiverView self(tree_, store_, receiver);
  if (!self.by_reference()) {
    self_by_value = true;
    if (NodeId type = self.type(); type != kNoNode) visit(type);
    return;
  }
  if (LifetimeView written = self.lifetime(); written.exists() && !is_anonymous(written.id())) {
    self_lifetime = ArgLifetime::Existing(copy_of(written.id()));
    return;
  }
  NodeId created = make_.lifetime("life_self");
  self.set_lifetime(created);  // `&'_ self` is `&self`
  self_lifetime = ArgLifetime::New(copy_of(created));
}

}  // namespace boxspring
