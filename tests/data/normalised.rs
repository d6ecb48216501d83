// Printing normalises these by design; the round trip calls them the same
// meaning.
fn empty_generics<>() where {}
fn split_shift() -> Vec<Vec<u8>> { Vec::new() }
type Binder = for<> fn(u8);
