use boxspring::boxspring;

#[boxspring(Sync, Sync)]
async fn f() {}

#[boxspring]
pub struct S;

#[boxspring(?Sync)]
async fn g() {}
