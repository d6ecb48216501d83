// Shared by the read-everything and keep-the-body attributes: rebuilds
// token trees from new tokens, reading the text of every identifier and
// literal on the way.
/// Sum of the lengths of the texts read, so the reads cannot be optimised out.
struct Reader {
    text_bytes: usize,
}

impl Reader {
    fn rebuild(&mut self, input: TokenStream) -> TokenStream {
        let mut out: Vec<TokenTree> = Vec::new();
        for tt in input {
            out.push(self.rebuild_tree(tt));
        }
        out.into_iter().collect()
    }

    fn rebuild_tree(&mut self, tt: TokenTree) -> TokenTree {
        match tt {
            TokenTree::Group(g) => {
                let mut ng = Group::new(g.delimiter(), self.rebuild(g.stream()));
                ng.set_span(g.span());
                TokenTree::Group(ng)
            }
            TokenTree::Ident(i) => {
                let text = i.to_string();
                self.text_bytes += text.len();
                let ni = match text.strip_prefix("r#") {
                    Some(raw) => Ident::new_raw(raw, i.span()),
                    None => Ident::new(&text, i.span()),
                };
                TokenTree::Ident(ni)
            }
            TokenTree::Punct(p) => {
                let mut np = Punct::new(p.as_char(), p.spacing());
                np.set_span(p.span());
                TokenTree::Punct(np)
            }
            TokenTree::Literal(l) => {
                let text = l.to_string();
                self.text_bytes += text.len();
                let mut nl: Literal = text.parse().expect("a literal's text reads back");
                nl.set_span(l.span());
                TokenTree::Literal(nl)
            }
        }
    }
}
