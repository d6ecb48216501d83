// A string that never ends: the tool reports where it starts.
fn f() {
    let s = "never closed;
}
