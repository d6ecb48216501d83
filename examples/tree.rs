//! Recursive walks over a tree through `&self` and `&mut self`, with a
//! borrowed parameter passed down on every call.
//!
//!     cargo run --example tree
use boxspring::boxspring;

#[path = "support/block_on.rs"]
mod block_on;
use block_on::block_on;

struct Node {
    name: String,
    children: Vec<Node>,
}

impl Node {
    fn leaf(name: &str) -> Node {
        Node {
            name: name.to_string(),
            children: Vec::new(),
        }
    }

    // Collects the paths of every node, each prefixed with `prefix`.
    #[boxspring]
    async fn paths(&self, prefix: &str) -> Vec<String> {
        let here = format!("{prefix}/{}", self.name);
        let mut out = vec![here.clone()];
        for child in &self.children {
            out.extend(child.paths(&here).await);
        }
        out
    }

    // Renames every node in place.
    #[boxspring]
    async fn shout(&mut self) {
        self.name = self.name.to_uppercase();
        for child in &mut self.children {
            child.shout().await;
        }
    }
}

fn main() {
    let mut root = Node {
        name: "root".into(),
        children: vec![
            Node {
                name: "src".into(),
                children: vec![Node::leaf("lib.rs"), Node::leaf("lib.cc")],
            },
            Node::leaf("README.md"),
        ],
    };
    block_on(root.shout());
    for path in block_on(root.paths("")) {
        println!("{path}");
    }
}
