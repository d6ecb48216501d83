// Declarative macros and their invocations in every position: items,
// statements, expressions, patterns and types.
#![allow(dead_code, unused_macros, unused_variables, unused_imports)]

macro_rules! count {
    () => { 0usize };
    ($head:tt $($tail:tt)*) => { 1usize + count!($($tail)*) };
}

macro_rules! hashmap {
    ($($key:expr => $value:expr),* $(,)?) => {{
        let mut map = ::std::collections::HashMap::with_capacity(count!($($key)*));
        $( map.insert($key, $value); )*
        map
    }};
}

macro_rules! newtype {
    ($(#[$meta:meta])* $vis:vis struct $name:ident($inner:ty);) => {
        $(#[$meta])*
        $vis struct $name(pub $inner);

        impl ::std::ops::Deref for $name {
            type Target = $inner;
            fn deref(&self) -> &$inner {
                &self.0
            }
        }

        impl From<$inner> for $name {
            fn from(value: $inner) -> Self {
                $name(value)
            }
        }
    };
}

newtype! {
    /// Metres, as a distinct type.
    #[derive(Debug, Clone, Copy, PartialEq)]
    pub struct Metres(f64);
}

newtype! {
    struct UserId(u64);
}

macro_rules! enum_str {
    (
        $(#[$attr:meta])*
        enum $name:ident {
            $($variant:ident = $text:literal),+ $(,)?
        }
    ) => {
        $(#[$attr])*
        pub enum $name {
            $($variant),+
        }

        impl $name {
            pub const ALL: &'static [$name] = &[$($name::$variant),+];

            pub fn as_str(&self) -> &'static str {
                match self {
                    $($name::$variant => $text,)+
                }
            }

            pub fn parse(s: &str) -> Option<Self> {
                match s {
                    $($text => Some($name::$variant),)+
                    _ => None,
                }
            }
        }
    };
}

enum_str! {
    #[derive(Debug, Clone, Copy, PartialEq, Eq)]
    enum Method {
        Get = "GET",
        Post = "POST",
        Delete = "DELETE",
    }
}

macro_rules! impl_ops {
    ($($trait:ident :: $method:ident => $op:tt),* $(,)?) => {
        $(
            impl ::std::ops::$trait for Money {
                type Output = Money;
                fn $method(self, rhs: Money) -> Money {
                    Money(self.0 $op rhs.0)
                }
            }
        )*
    };
}

#[derive(Debug, Clone, Copy, PartialEq, Eq, PartialOrd, Ord)]
pub struct Money(i64);

impl_ops!(Add::add => +, Sub::sub => -, Mul::mul => *);

macro_rules! point_type {
    () => { (i32, i32) };
}

macro_rules! origin_pattern {
    () => { (0, 0) };
}

fn is_origin(p: point_type!()) -> bool {
    matches!(p, origin_pattern!())
}

macro_rules! max {
    ($x:expr) => { $x };
    ($x:expr, $($rest:expr),+) => {{
        let a = $x;
        let b = max!($($rest),+);
        if a > b { a } else { b }
    }};
}

macro_rules! with_label {
    ($label:lifetime, $body:block) => {
        $label: loop {
            $body
            break $label;
        }
    };
}

macro_rules! tuple_impls {
    ($($name:ident)+) => {
        impl<$($name: Describe),+> Describe for ($($name,)+) {
            fn describe() -> String {
                let parts: Vec<String> = vec![$($name::describe()),+];
                format!("({})", parts.join(", "))
            }
        }
    };
}

pub trait Describe {
    fn describe() -> String;
}

impl Describe for u8 {
    fn describe() -> String {
        "u8".into()
    }
}

impl Describe for bool {
    fn describe() -> String {
        String::from("bool")
    }
}

tuple_impls!(A);
tuple_impls!(A B);
tuple_impls!(A B C);

macro_rules! make_fn {
    ($name:ident, $ret:ty, $value:expr) => {
        pub fn $name() -> $ret {
            $value
        }
    };
}

make_fn!(answer, u32, 42);
make_fn!(greeting, &'static str, "hello");

macro_rules! matcher_kinds {
    ($i:item) => { $i };
    ($b:block) => { fn from_block() $b };
    ($p:pat_param | $q:pat) => {};
    ($path:path, $tt:tt, $l:literal, $lt:lifetime) => {};
}

matcher_kinds! {
    fn from_item() -> u8 { 7 }
}

macro_rules! square_brackets [
    ($x:expr) => { $x * $x }
];

macro_rules! parens_def (
    ($x:expr) => { $x + 1 }
);

pub fn uses_everything() -> usize {
    let map = hashmap! {
        "one" => 1,
        "two" => 2,
        "three" => 3,
    };
    let n = count!(a b c d);
    let m = max!(3, 9, 4);
    let sq = square_brackets!(5);
    let p = parens_def![1];
    let v = vec![1, 2, 3];
    let zeros = vec![0u8; 16];
    let s = format!("{n}-{m}-{}", v.len());
    println!("{} {:?} {sq} {p}", s, zeros);
    assert!(is_origin((0, 0)), "origin check failed: {}", 0);
    debug_assert_eq!(Method::parse("GET"), Some(Method::Get));
    let money = Money(3) + Money(4) * Money(2) - Money(1);
    with_label!('outer, {
        if money.0 > 0 {
            break 'outer;
        }
    });
    let _ = concat!("a", 1, 'b', true);
    let _ = stringify!(fn f<T>() where T: Copy {});
    let _ = line!() + column!();
    let _ = include_str!("macros.rs").len();
    if cfg!(debug_assertions) {
        eprintln!("debug build");
    }
    map.len() + n
}

mod nested {
    macro_rules! local_helper {
        ($e:expr) => {
            $e * 2
        };
    }

    pub(crate) use local_helper;

    #[macro_export]
    macro_rules! exported_unit {
        () => {
            $crate::nested::unit()
        };
    }

    pub fn unit() {}
}

pub fn call_nested() -> i32 {
    nested::local_helper!(21)
}

pub fn write_report(out: &mut impl std::fmt::Write) -> std::fmt::Result {
    write!(out, "{}", 1)?;
    writeln!(out)?;
    writeln!(out, "{:>8}|{:<8}|{:^8}", "r", "l", "c")
}

thread_local! {
    static COUNTER: std::cell::Cell<u32> = const { std::cell::Cell::new(0) };
}

pub fn bump() -> u32 {
    COUNTER.with(|c| {
        c.set(c.get() + 1);
        c.get()
    })
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn counts() {
        assert_eq!(count!(), 0);
        assert_eq!(count!(x y), 2);
    }

    #[test]
    #[should_panic(expected = "boom")]
    fn panics() {
        panic!("boom");
    }
}
