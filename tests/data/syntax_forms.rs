// Syntax that rustc's parser reads, whether or not the compiler lets it
// stand afterwards: each form must print back as it was read.
#![allow(unused)]
#![cfg_attr(all(), allow(dead_code))]
use std::{self as s, collections::{HashMap, hash_map::{self, Entry}}, *};
use ::core::fmt::Debug as _;
pub(crate) mod m { pub(in crate::m) struct S; pub(super) fn f() {} pub(self) type T = u8; }
extern crate core as kore;
extern "C" { static X: u8; fn g(x: i32, ...) -> i32; type Opaque; }
unsafe extern "C" { pub safe fn h(); pub unsafe fn i(); }
#[repr(C)] union U { a: u8, b: u16 }
enum E<'a, T: ?Sized + 'a = u8, const N: usize = 3> where T: Debug { A, B(u8, #[cfg(all())] u16), C { x: &'a T } = 4, }
struct Tup(pub u8, pub(crate) u16);
struct Unit;
struct G<T>(T) where T: Copy;
trait Tr<T = Self>: Sized + for<'a> Fn(&'a u8) where Self: 'static {
    const C: u8 = 1;
    type A<'x>: Debug where Self: 'x;
    fn m(&self) -> impl Iterator<Item = u8> + '_ { std::iter::empty() }
    fn n(self: Box<Self>);
    fn o(&mut self, _: u8);
    async fn p(&self) {}
    unsafe fn q();
    fn r() where Self: Sized {}
}
trait Alias = Clone + Send;
auto trait Auto {}
unsafe impl Send for Unit {}
impl<T> !Sync for G<T> {}
impl<T: Copy> G<T> { pub const fn new(t: T) -> Self { G(t) } }
impl dyn Tr<u8> {}
impl<'a> Tr for &'a u8 { type A<'x> = u8 where Self: 'x; fn n(self: Box<Self>) {} fn o(&mut self, _: u8) {} unsafe fn q() {} }
default impl<T> Tr for T {}
const _: () = ();
static mut M: [u8; 3] = [0; 3];
macro_rules! mac { ($($x:tt)*) => { $($x)* }; (@a $e:expr) => {}; }
macro m2($x:expr) { $x }
fn ptrs(_: *const u8, _: *mut [u8], _: fn(u8) -> u8, _: unsafe extern "C" fn(...), _: for<'a> fn(&'a u8) -> &'a u8) {}
fn objs(_: &dyn Fn() -> u8, _: Box<dyn for<'a> Tr<&'a u8> + Send + 'static>, _: &(dyn Debug + Send), _: impl Into<u8> + Copy) {}
fn never() -> ! { loop {} }
fn qualified<T: Iterator>(x: <T as Iterator>::Item, y: <Vec<u8>>::Target) where <T as Iterator>::Item: Copy, for<'a> &'a T: IntoIterator {}
fn consts<const N: usize, const B: bool>() -> [u8; N] { consts::<{ N }, true>(); consts::<3, { !B }>(); [0; N] }
fn gats<T: Tr<A<'static> = u8>>() {}
fn exprs() {
    let a = 1 + 2 * 3 - -4 / !5 % 6 << 1 >> 2 & 3 | 4 ^ 5;
    let b = a as u64 as i8 as f32;
    let c = &&mut *&a;
    let d = &raw const a; let e = &raw mut M;
    let f = |x: u8, (y, z): (u8, u8)| -> u8 { x + y + z };
    let g = move || async move { 1 };
    let h = async || {}; let i = static || {}; let j = for<'a> |x: &'a u8| *x;
    let k = [1, 2, 3][..2].len();
    let l = (1,); let m = (); let n = ((1, 2), 3).0.1;
    let o = S { x: 1, ..Default::default() }; let p = S { 0: 1 };
    let q = if let Some(x) = a && x > 0 && let Ok(y) = b { 1 } else if a > 0 { 2 } else { 3 };
    let r = match a { 0 | 1 => 1, 2..=3 if a > 0 => 2, x @ 4.. => 3, ..=-1 => 4, _ => 5 };
    let s = 'outer: loop { 'inner: while a > 0 { break 'outer 1; } continue 'outer; };
    let t = 'block: { if a > 0 { break 'block 1; } 2 };
    for (i, x) in (0..10).enumerate().rev() {}
    let u = unsafe { 1 } + const { 2 };
    let v = a?.b?.await?;
    let w = x.method::<u8, _>(1).0.field;
    let x = <u8 as Default>::default(); let y = <[u8]>::len(&[]);
    let z = ..; let z = a..; let z = ..=b; let z = a..b; let z = a..=b;
    let aa = return; let ab = break; yield 1; become f();
    let ac = try { 1 };
    let ae = async { 1 }.await;
    a = b; a += 1; a <<= 2; a >>= 1; *c = 1; (a, b) = (b, a); [a, b] = [1, 2]; S { x, .. } = s; _ = 1;
    let af: fn() = || (); let ag = vec![1; 3]; println!("{}", 1);
    let ah = matches!(a, Some(_));
    let ai = #[allow(unused)] 1;
    let aj = x.0.0 .0;
    let Some(ak) = a else { return; };
    let al = format_args!("{a}");
    let am = 1u8 as char == 'a' && b'a' == 97 && "s" != r#"x"# && c"c" == c"c" && 1e10 > 1.0e-3f64;
    let an = !!true; let ao = - -1; let ap = *&*&x;
    let aq = a < b && b > c; let ar = (a < b) == (c > d);
    let au = x as u8 > 1;
    {} [1]; (1);
    if true {} - 1;
    match x {} - 1;
    let av = if true { 1 } else { 2 } - 1;
    unsafe {} ; loop {} 
}
fn pats(x: Option<&(u8, [u16; 3])>) {
    let (a, .., b) = (1, 2, 3); let [c, d @ .., e] = [1, 2, 3, 4]; let &(ref f, ref mut g) = &(1, 2);
    let S { x: h, y: _, .. } = s; let Tup(i, ..) = t; let E::C { x: box j } = e;
    let (mut k, ref l) = (1, 2); let (1..=5 | 10..) = n; let -1 = n; let ..=b'z' = c;
    let (| A | B) = v; let Some(Some(x) | None) = w; let [..] = y;
    let <T as Tr>::C = z; let m!() = q; let (r,) = s; let &&&u = v; let &mut w = x;
    let deref!(x) = z;
    match x { Some(&(a, [b, ..])) if a > 0 => {} Some(_) | None => {} }
}
fn attrs(#[cfg(all())] x: u8, #[allow(unused)] mut y: u8) {
    #[cfg(all())] let a = 1;
    #[inline] fn inner() {}
    #[allow(unused)] { }
    let s = S { #[cfg(all())] x: 1 };
    match a { #[cfg(all())] 1 => {} _ => {} }
}
fn generics<'a, 'b: 'a, T: 'a + ?Sized + Iterator<Item: Copy>, U = u8, const N: usize = { 1 + 1 }>(x: &'a T) where 'b: 'a + 'static, T: for<'c> Fn(&'c u8), [u8; N]: Sized, {}
type Ta = impl Fn() + use<'a, T>;
type Tb<T> where T: Copy = Vec<T>;
type Tc = (u8, (u16,), [u8; 0], &'static str, _, !);
fn ret() -> impl for<'a> Fn(&'a u8) -> &'a u8 + use<> { |x| x }
fn c_str() { let a = c"x"; let b = br"x"; let c = 'x'; let d = b'\n'; let e = 0x1f_u8; let f = 1_000.0_f32; }
fn tuple_idx() { let x = ((1, 2), 3); let a = x.0.0; let b = x.0 .1; let c = x . 0 . 1; let d = x.1e0; }
fn labels() { 'a: for _ in 0..1 { 'b: loop { break 'b; } } let _ = 'c: { break 'c 1 }; }
fn ranges() { let _ = a..b.c(); let _ = ..a + b; let _ = a.. ; match 1 { ..5 => {} _ => {} } }
fn turbofish() { let _ = Vec::<u8>::new(); let _ = f::<u8,>(); let _ = x.collect::<Vec<_>>(); let _ = std::mem::size_of::<[u8; 3]>(); let _ = <Vec<u8> as IntoIterator>::into_iter; }
fn closures_with_ret() { let _ = |x| -> u8 { x }; let _ = || -> () {}; let _ = async move |x: u8| x; let _ = |&x, &mut y, (a, b)| a; }
fn weird_stmts() { ; ; let _ = { 1 }; { 1 }; m!{}; m!(); m![]; m!{} m!{} ; }
impl Unit { pub(crate) async unsafe fn f(self: &Self) {} const fn g() {} extern "C" fn h() {} fn i<const N: u8>(&'static self) {} }
struct A<T>where T: Copy(T);
enum C {}
fn f() -> impl ?Sized + Tr {}
impl<T> Tr for T where T: Tr, {}
impl const Tr for u8 {}
impl<T: const Tr> Tr for Vec<T> {}
impl !Tr for u16 {}
fn g(self: u8) {}
extern "Rust" fn h() {}
pub(in self) fn i() {}
pub unsafe auto trait J {}
unsafe trait K {}
pub trait L = where Self: Sized;
fn m() { let x: Box<dyn Tr + '_>; let y: &'static dyn for<'a> Fn(&'a u8); }
mod n;
fn o() where for<'a> &'a Self: Tr {}
type P<'a> = &'a (dyn Tr + Send);
fn q<T>() where T: ?Sized, {}
fn r() -> Result<(), Box<dyn std::error::Error + Send + Sync + 'static>> { Ok(()) }
fn s(_: impl Fn(&u8) -> u8 + Send) {}
fn t() -> fn(&u8) -> &u8 { todo!() }
struct U { pub a: u8, pub(crate) b: u8, #[doc = "x"] c: u8, d: u8 = 1 }
fn v() { let x = T::<>::f; let y: T<> = 1; }
fn w() { async move {}; async {}; gen {}; }
fn more_exprs() {
    let x = || -> u8 { 1 }();
    let y = unsafe { f() }.x;
    let z = match x { _ => 1 }.y;
    let w = loop { break 1 } + 1;
    let v = [1, 2].iter().map(|x| { x + 1 }).sum::<u8>();
    let u = S::<T> { a: 1 };
    let t = <S<T>>::f();
    let s = x as Vec<u8>;
    let r = &mut [1][0];
    let q = x?.y?.z;
    let p = 'a: loop {};
    let o = if let 1 | 2 = x { };
    let n = |_: u8| ();
    let m = (|| 1)();
    let l = f(|| {}, || (), move || ());
    let k = x.iter().filter(|&&x| x > 0);
    let j = &&&&x;
    let i = a = b = c;
    let h = a == b;
    let g = x.0 < y.0;
    let f = a < b || c > d;
    let e = a >> b;
    let d = a >>= b;
    let c = f::<Vec<Vec<u8>>>();
    let b = x as u8 as u16 == 1;
    let a = &raw const x.y;
    let _ = async { x.await };
    let _ = const { 1 + 2 };
    let _ = yield;
    let _ = do_yeet;
    let _ = S { r#type: 1 };
    let _ = x.r#type;
    let _ = 'r#a: loop {};
    let _: [u8; { 1 }] = [0; { 1 }];
    let _ = |x: Option<u8>| x?;
    let _ = |&(a, b): &(u8, u8)| a;
    if x { } else if y { } else { }
    #[cfg(x)] { }
    #[cfg(x)] foo();
}
extern crate self as me;
pub(in crate::a) use x;
fn g_f<#[cfg(all())] 'a, #[cfg(all())] T>() {}
fn g_g(mut self: Box<Self>) {}
fn g_h() -> _ { let x = y as _; let z: impl Tr = 1; }
fn g_i() { let f = for<'a> move |x: &'a u8| x; let g = |(A | B): u8| 1; }
fn g_j() { match x { ref mut y => {} A::MIN..=A::MAX => {} (1 | 2, 3) => {} [a, b @ ..] => {} } }
fn g_k() where [(); N]: Sized, u8: {}
trait GL { fn m(&self) where Self: Sized; const N: usize; type T; }
fn g_n() { let x = &raw mut *p; let y = *&raw const x; }
impl<T> S<T> where T: for<'a> Tr<'a, Out = &'a u8> {}
fn g_o() { x.f::<'a>(); x.g::<{ N + 1 }>(); S::<T>::f::<U>(); }
fn g_p() { let v = vec![]; let [x, y] = v[..] else { panic!() }; }
fn g_q() { if let Some(x) = y { } else if let None = z { } }
fn g_r() { let _ = || loop { break }; let _ = |x| match x { _ => 1 }; }
fn g_s() { let x = S { a: 1, b: 2, }; let y = T(1, 2,); let z = [1, 2,]; }
fn g_t() { let _ = a as i32 - b as i32; let _ = &a as &dyn Tr; let _ = a as fn() -> u8; }
fn g_u() -> Result<u8, ()> { Ok(x?) }
fn g_v() { 'a: { break 'a; } }
fn g_w() { let x = unsafe { &*p }.field; }
fn g_x() { f(&mut *x, &y, &&z, *w, !a, -b); }
fn g_y() { struct Inner; impl Inner {} enum E {} use std::fmt; const C: u8 = 1; static S: u8 = 1; trait T {} type A = u8; mod m {} macro_rules! mm { () => {} } }
fn g_z() { let x: &(dyn Fn(u8) -> u8 + Send); let y: Box<dyn FnMut() + '_>; let z: &mut dyn Iterator<Item = &u8>; }
