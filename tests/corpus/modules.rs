//! Module structure, visibility, use trees and trait machinery: a tiny
//! plugin registry with storage backends.
#![allow(dead_code, unused_imports, unused_variables, unused_braces, clippy::all)]
#![forbid(unsafe_code)]

extern crate alloc;
extern crate core as core_crate;
extern crate self as corpus_root;

use alloc::{boxed::Box, string::String, vec, vec::Vec};
use core::{
    any::{Any, TypeId},
    fmt::{self, Debug},
    ops::{Deref as _, RangeInclusive},
};
use std::collections::BTreeMap as Map;
use std::{self as standard, *};

pub mod storage {
    //! Storage backends behind one trait.

    use super::*;
    use crate::error::{Error, Result};

    pub trait Backend: Debug + Send + Sync + 'static {
        type Key: Ord + Clone + Debug;
        type Iter<'a>: Iterator<Item = (&'a Self::Key, &'a [u8])>
        where
            Self: 'a;

        const NAME: &'static str;
        const MAX_VALUE: usize = 1 << 20;

        fn get(&self, key: &Self::Key) -> Option<&[u8]>;
        fn put(&mut self, key: Self::Key, value: Vec<u8>) -> Result<()>;
        fn iter(&self) -> Self::Iter<'_>;

        fn len(&self) -> usize {
            self.iter().count()
        }

        fn contains(&self, key: &Self::Key) -> bool
        where
            Self: Sized,
        {
            self.get(key).is_some()
        }
    }

    #[derive(Debug, Default)]
    pub struct Memory {
        pub(crate) entries: Map<String, Vec<u8>>,
        pub(super) writes: u64,
        pub(in crate::storage) reads: core::sync::atomic::AtomicU64,
    }

    impl Backend for Memory {
        type Key = String;
        type Iter<'a> = core::iter::Map<
            alloc::collections::btree_map::Iter<'a, String, Vec<u8>>,
            fn((&'a String, &'a Vec<u8>)) -> (&'a String, &'a [u8]),
        >;

        const NAME: &'static str = "memory";

        fn get(&self, key: &String) -> Option<&[u8]> {
            self.reads.fetch_add(1, core::sync::atomic::Ordering::Relaxed);
            self.entries.get(key).map(Vec::as_slice)
        }

        fn put(&mut self, key: String, value: Vec<u8>) -> Result<()> {
            if value.len() > Self::MAX_VALUE {
                return Err(Error::TooLarge { size: value.len(), max: <Self as Backend>::MAX_VALUE });
            }
            self.writes += 1;
            self.entries.insert(key, value);
            Ok(())
        }

        fn iter(&self) -> Self::Iter<'_> {
            fn split<'a>((k, v): (&'a String, &'a Vec<u8>)) -> (&'a String, &'a [u8]) {
                (k, v.as_slice())
            }
            self.entries.iter().map(split as fn(_) -> _)
        }
    }

    pub mod layered {
        use super::{Backend, Memory};
        use crate::error::Result;

        /// Reads fall through from the top layer to the bottom one.
        #[derive(Debug)]
        pub struct Layered<Top: Backend, Bottom: Backend<Key = Top::Key>> {
            pub top: Top,
            pub bottom: Bottom,
        }

        impl<T, B> Layered<T, B>
        where
            T: Backend,
            B: Backend<Key = T::Key>,
        {
            pub fn get(&self, key: &T::Key) -> Option<&[u8]> {
                self.top.get(key).or_else(|| self.bottom.get(key))
            }

            pub fn promote(&mut self, key: &T::Key) -> Result<bool> {
                match self.bottom.get(key) {
                    Some(bytes) => {
                        let owned = bytes.to_vec();
                        self.top.put(key.clone(), owned)?;
                        Ok(true)
                    }
                    None => Ok(false),
                }
            }
        }

        pub type MemoryPair = Layered<Memory, Memory>;
    }
}

pub mod error {
    use core::fmt;

    #[derive(Debug, Clone, PartialEq, Eq)]
    #[non_exhaustive]
    pub enum Error {
        NotFound(String),
        TooLarge { size: usize, max: usize },
        Backend(&'static str),
    }

    pub type Result<T, E = Error> = core::result::Result<T, E>;

    impl fmt::Display for Error {
        fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
            match *self {
                Error::NotFound(ref key) => write!(f, "not found: {key}"),
                Error::TooLarge { size, max } => write!(f, "{size} bytes exceeds {max}"),
                Error::Backend(name) => f.write_str(name),
            }
        }
    }

    impl std::error::Error for Error {}

    impl From<fmt::Error> for Error {
        fn from(_: fmt::Error) -> Self {
            Error::Backend("formatting")
        }
    }
}

pub mod plugin {
    use std::any::Any;
    use std::fmt::Debug;

    pub trait Plugin: Any + Debug {
        fn name(&self) -> &str;
        fn version(&self) -> (u16, u16, u16) {
            (0, 1, 0)
        }
        fn as_any(&self) -> &dyn Any;
    }

    pub trait PluginExt: Plugin {
        fn is<T: Plugin>(&self) -> bool {
            self.as_any().is::<T>()
        }
    }

    impl<P: Plugin + ?Sized> PluginExt for P {}

    #[derive(Debug, Default)]
    pub struct Registry {
        plugins: Vec<Box<dyn Plugin>>,
        hooks: Vec<(String, Hook)>,
    }

    impl Registry {
        pub fn register<P>(&mut self, plugin: P) -> &mut Self
        where
            P: Plugin + 'static,
        {
            self.plugins.push(Box::new(plugin));
            self
        }

        pub fn find<T: Plugin>(&self) -> Option<&T> {
            self.plugins.iter().find_map(|p| p.as_any().downcast_ref::<T>())
        }

        pub fn names(&self) -> impl Iterator<Item = &str> + '_ {
            self.plugins.iter().map(|p| p.name())
        }

        pub fn on<F>(&mut self, event: impl Into<String>, hook: F)
        where
            F: Fn(&mut dyn Plugin) + Send + 'static,
        {
            self.hooks.push((event.into(), Hook(Box::new(hook))));
        }
    }

    pub struct Hook(Box<dyn Fn(&mut dyn Plugin) + Send>);

    impl std::fmt::Debug for Hook {
        fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
            f.write_str("<hook>")
        }
    }

    impl dyn Plugin {
        pub fn label(&self) -> String {
            let (major, minor, patch) = self.version();
            format!("{}@{major}.{minor}.{patch}", self.name())
        }
    }

    #[derive(Debug)]
    pub struct Logger {
        pub level: u8,
    }

    impl Plugin for Logger {
        fn name(&self) -> &str {
            "logger"
        }
        fn as_any(&self) -> &dyn Any {
            self
        }
    }
}

pub use self::plugin::{Plugin, PluginExt as _, Registry};
pub(crate) use storage::layered::{self, MemoryPair};
use error::Error::{self as E, *};

pub trait Shape {
    fn area(&self) -> f64;
    fn scaled(&self, by: f64) -> Box<dyn Shape>;
}

pub trait Named {
    const KIND: &'static str;
    fn describe(&self) -> String
    where
        Self: Shape,
    {
        format!("{} of area {:.2}", Self::KIND, self.area())
    }
}

#[derive(Debug, Clone, Copy)]
pub struct Circle(pub f64);

impl Shape for Circle {
    fn area(&self) -> f64 {
        core::f64::consts::PI * self.0 * self.0
    }
    fn scaled(&self, by: f64) -> Box<dyn Shape> {
        Box::new(Circle(self.0 * by))
    }
}

impl Named for Circle {
    const KIND: &'static str = "circle";
}

pub struct Matrix<const R: usize, const C: usize>([[f32; C]; R]);

impl<const R: usize, const C: usize> Matrix<R, C> {
    pub const ROWS: usize = R;

    pub fn zero() -> Self {
        Matrix([[0.0; C]; R])
    }

    pub fn transpose(&self) -> Matrix<C, R> {
        let mut out = Matrix::<C, R>::zero();
        for r in 0..R {
            for c in 0..C {
                out.0[c][r] = self.0[r][c];
            }
        }
        out
    }
}

pub fn first_row<const N: usize>(m: &Matrix<1, N>) -> [f32; N] {
    m.0[0]
}

pub fn const_arg_expr() -> [u8; { 2 + 3 }] {
    [0; 5]
}

pub fn qualified<T>(value: T) -> <T as IntoIterator>::IntoIter
where
    T: IntoIterator,
    <T as IntoIterator>::Item: Clone,
{
    value.into_iter()
}

pub fn higher_ranked(f: &dyn for<'a> Fn(&'a str) -> &'a str) -> usize {
    f("abc").len()
}

pub fn raw_identifiers(r#type: u32, r#match: bool) -> u32 {
    let r#fn = |r#in: u32| r#in + 1;
    if r#match { r#fn(r#type) } else { r#type }
}

pub fn disjoint_capture(mut point: (String, Vec<u8>)) -> usize {
    let mut push = || point.1.push(1);
    push();
    let name = &point.0;
    name.len() + point.1.len()
}

pub fn array_into_iter() -> i32 {
    let mut sum = 0;
    for x in [1, 2, 3] {
        sum += x;
    }
    let parsed = i32::try_from(7u64).unwrap_or(0);
    sum + parsed
}

#[cfg(any(unix, windows))]
pub fn platform() -> &'static str {
    if cfg!(unix) { "unix" } else { "windows" }
}

#[cfg(not(any(unix, windows)))]
pub fn platform() -> &'static str {
    "other"
}

#[cfg_attr(feature = "serde", derive(Debug))]
pub struct MaybeSerialized {
    #[cfg_attr(feature = "serde", doc = "kept")]
    field: u8,
}

#[doc(hidden)]
pub mod __private {
    pub use core::option::Option::{self, None, Some};
}

mod inline_attrs {
    #![allow(non_snake_case)]

    pub fn CamelCaseFunction() {}
}

/** Block doc comment on an item. */
pub struct BlockDoc;

pub fn empty_generic_list() {}

pub fn trailing_commas<T,>(a: u8, b: T,) -> (u8, T,) {
    (a, b,)
}

impl<'a> core::ops::Deref for Named2<'a> {
    type Target = str;
    fn deref(&self) -> &str {
        self.0
    }
}

pub struct Named2<'a>(&'a str);

pub fn ranges(r: RangeInclusive<u8>) -> Vec<u8> {
    let v: Vec<u8> = r.clone().collect();
    let slice = &v[1..v.len() - 1];
    slice.iter().copied().chain(v[..1].iter().copied()).collect()
}

pub fn type_ids() -> bool {
    TypeId::of::<u8>() != TypeId::of::<i8>()
}

pub fn uses_error() -> error::Result<()> {
    let e: E = NotFound("x".into());
    match e {
        NotFound(_) => Ok(()),
        other => Err(other),
    }
}
