//! Generic containers: an arena with typed handles, a small-vector, a
//! persistent list and an interval map. Written to lean on generics, trait
//! bounds, associated types and lifetimes.
#![allow(dead_code, unused_variables, unused_imports, clippy::all)]

use std::borrow::{Borrow, Cow};
use std::cmp::Ordering::{self, Equal, Greater, Less};
use std::collections::{btree_map::Entry, BTreeMap, HashMap};
use std::fmt::{self, Debug, Display, Write as _};
use std::hash::{BuildHasher, Hash};
use std::iter::{FromIterator, FusedIterator};
use std::marker::PhantomData;
use std::mem::{self, MaybeUninit};
use std::ops::{Add, Bound, Deref, DerefMut, Index, IndexMut, RangeBounds};
use std::rc::Rc;

/// A handle into an [`Arena`]; typed so that handles of different arenas
/// cannot be mixed up.
pub struct Id<T> {
    index: u32,
    generation: u32,
    _marker: PhantomData<fn() -> T>,
}

impl<T> Clone for Id<T> {
    fn clone(&self) -> Self {
        *self
    }
}

impl<T> Copy for Id<T> {}

impl<T> PartialEq for Id<T> {
    fn eq(&self, other: &Self) -> bool {
        self.index == other.index && self.generation == other.generation
    }
}

impl<T> Eq for Id<T> {}

impl<T> Debug for Id<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "Id({}v{})", self.index, self.generation)
    }
}

enum Slot<T> {
    Occupied { generation: u32, value: T },
    Vacant { generation: u32, next_free: Option<u32> },
}

/// Generational arena.
#[derive(Default)]
pub struct Arena<T> {
    slots: Vec<Slot<T>>,
    free_head: Option<u32>,
    len: usize,
}

impl<T> Arena<T> {
    pub const fn new() -> Self {
        Arena { slots: Vec::new(), free_head: None, len: 0 }
    }

    pub fn with_capacity(capacity: usize) -> Self {
        Self { slots: Vec::with_capacity(capacity), ..Self::new() }
    }

    #[inline]
    pub fn len(&self) -> usize {
        self.len
    }

    #[must_use]
    pub fn is_empty(&self) -> bool {
        self.len == 0
    }

    pub fn insert(&mut self, value: T) -> Id<T> {
        self.len += 1;
        match self.free_head {
            Some(index) => {
                let slot = &mut self.slots[index as usize];
                let (generation, next_free) = match *slot {
                    Slot::Vacant { generation, next_free } => (generation + 1, next_free),
                    Slot::Occupied { .. } => unreachable!("free list points at a live slot"),
                };
                *slot = Slot::Occupied { generation, value };
                self.free_head = next_free;
                Id { index, generation, _marker: PhantomData }
            }
            None => {
                let index = u32::try_from(self.slots.len()).expect("arena full");
                self.slots.push(Slot::Occupied { generation: 0, value });
                Id { index, generation: 0, _marker: PhantomData }
            }
        }
    }

    pub fn remove(&mut self, id: Id<T>) -> Option<T> {
        let slot = self.slots.get_mut(id.index as usize)?;
        match slot {
            Slot::Occupied { generation, .. } if *generation == id.generation => {
                let next_free = self.free_head.replace(id.index);
                let old = mem::replace(slot, Slot::Vacant { generation: id.generation, next_free });
                self.len -= 1;
                if let Slot::Occupied { value, .. } = old { Some(value) } else { None }
            }
            _ => None,
        }
    }

    pub fn get(&self, id: Id<T>) -> Option<&T> {
        match self.slots.get(id.index as usize) {
            Some(Slot::Occupied { generation, value }) if *generation == id.generation => Some(value),
            _ => None,
        }
    }

    pub fn get_mut(&mut self, id: Id<T>) -> Option<&mut T> {
        match self.slots.get_mut(id.index as usize) {
            Some(Slot::Occupied { generation, value }) if *generation == id.generation => Some(value),
            _ => None,
        }
    }

    pub fn iter(&self) -> impl Iterator<Item = (Id<T>, &T)> + '_ {
        self.slots.iter().enumerate().filter_map(|(i, slot)| match slot {
            Slot::Occupied { generation, value } => Some((
                Id { index: i as u32, generation: *generation, _marker: PhantomData },
                value,
            )),
            Slot::Vacant { .. } => None,
        })
    }

    pub fn retain<F>(&mut self, mut keep: F)
    where
        F: FnMut(Id<T>, &mut T) -> bool,
    {
        for i in 0..self.slots.len() {
            let remove = match &mut self.slots[i] {
                Slot::Occupied { generation, value } => {
                    let id = Id { index: i as u32, generation: *generation, _marker: PhantomData };
                    !keep(id, value)
                }
                Slot::Vacant { .. } => false,
            };
            if remove {
                let id = match self.slots[i] {
                    Slot::Occupied { generation, .. } => {
                        Id { index: i as u32, generation, _marker: PhantomData }
                    }
                    _ => continue,
                };
                self.remove(id);
            }
        }
    }
}

impl<T> Index<Id<T>> for Arena<T> {
    type Output = T;

    fn index(&self, id: Id<T>) -> &T {
        self.get(id).unwrap_or_else(|| panic!("stale handle {:?}", id))
    }
}

impl<T> IndexMut<Id<T>> for Arena<T> {
    fn index_mut(&mut self, id: Id<T>) -> &mut T {
        self.get_mut(id).expect("stale handle")
    }
}

impl<T> FromIterator<T> for Arena<T> {
    fn from_iter<I: IntoIterator<Item = T>>(iter: I) -> Self {
        let mut arena = Arena::new();
        for value in iter {
            arena.insert(value);
        }
        arena
    }
}

/// A vector that keeps up to `N` elements inline.
pub struct SmallVec<T, const N: usize> {
    len: usize,
    inline: [MaybeUninit<T>; N],
    heap: Vec<T>,
}

impl<T, const N: usize> SmallVec<T, N> {
    pub fn new() -> Self {
        Self { len: 0, inline: [const { MaybeUninit::uninit() }; N], heap: Vec::new() }
    }

    pub fn push(&mut self, value: T) {
        if self.len < N {
            self.inline[self.len].write(value);
        } else {
            if self.heap.is_empty() {
                self.heap.reserve(N * 2);
                for slot in &mut self.inline[..] {
                    // SAFETY: the first `N` slots are initialised once `len == N`.
                    let value = unsafe { slot.assume_init_read() };
                    self.heap.push(value);
                }
            }
            self.heap.push(value);
        }
        self.len += 1;
    }

    pub fn as_slice(&self) -> &[T] {
        if self.len <= N && self.heap.is_empty() {
            // SAFETY: the first `len` slots are initialised.
            unsafe { std::slice::from_raw_parts(self.inline.as_ptr().cast::<T>(), self.len) }
        } else {
            &self.heap[..]
        }
    }

    pub const fn capacity_inline() -> usize {
        N
    }
}

impl<T, const N: usize> Drop for SmallVec<T, N> {
    fn drop(&mut self) {
        if self.heap.is_empty() {
            for slot in &mut self.inline[..self.len] {
                unsafe { slot.assume_init_drop() };
            }
        }
    }
}

impl<T: Debug, const N: usize> Debug for SmallVec<T, N> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.debug_list().entries(self.as_slice().iter()).finish()
    }
}

impl<T, const N: usize> Deref for SmallVec<T, N> {
    type Target = [T];
    fn deref(&self) -> &[T] {
        self.as_slice()
    }
}

/// A persistent singly linked list with shared tails.
#[derive(Clone)]
pub enum List<T> {
    Nil,
    Cons(T, Rc<List<T>>),
}

use List::{Cons, Nil};

impl<T: Clone> List<T> {
    pub fn prepend(self: &Rc<Self>, head: T) -> Rc<Self> {
        Rc::new(Cons(head, Rc::clone(self)))
    }

    pub fn iter(&self) -> ListIter<'_, T> {
        ListIter { next: Some(self) }
    }

    pub fn to_vec(&self) -> Vec<T> {
        self.iter().cloned().collect()
    }
}

pub struct ListIter<'a, T> {
    next: Option<&'a List<T>>,
}

impl<'a, T> Iterator for ListIter<'a, T> {
    type Item = &'a T;

    fn next(&mut self) -> Option<Self::Item> {
        match self.next.take()? {
            Cons(head, tail) => {
                self.next = Some(&**tail);
                Some(head)
            }
            Nil => None,
        }
    }
}

impl<T> FusedIterator for ListIter<'_, T> {}

/// Maps disjoint half-open intervals to values.
pub struct IntervalMap<K, V> {
    starts: BTreeMap<K, (K, V)>,
}

impl<K: Ord + Copy, V> IntervalMap<K, V> {
    pub fn new() -> Self {
        IntervalMap { starts: BTreeMap::new() }
    }

    pub fn insert(&mut self, start: K, end: K, value: V) -> Result<(), (K, K)> {
        if start >= end {
            return Err((start, end));
        }
        if let Some((&s, &(e, _))) = self.starts.range(..end).next_back() {
            if e > start {
                return Err((s, e));
            }
        }
        match self.starts.entry(start) {
            Entry::Vacant(slot) => {
                slot.insert((end, value));
                Ok(())
            }
            Entry::Occupied(slot) => Err((*slot.key(), slot.get().0)),
        }
    }

    pub fn get(&self, point: K) -> Option<&V> {
        let (_, (end, value)) = self.starts.range(..=point).next_back()?;
        (point < *end).then_some(value)
    }

    pub fn overlapping<R>(&self, range: R) -> impl Iterator<Item = (K, K, &V)> + '_
    where
        R: RangeBounds<K>,
    {
        let lo = match range.start_bound() {
            Bound::Included(&k) | Bound::Excluded(&k) => Some(k),
            Bound::Unbounded => None,
        };
        let hi: Option<K> = match range.end_bound() {
            Bound::Included(k) => Some(*k),
            Bound::Excluded(k) => Some(*k),
            Bound::Unbounded => None,
        };
        self.starts
            .iter()
            .filter(move |(s, (e, _))| lo.map_or(true, |lo| *e > lo) && hi.map_or(true, |hi| **s < hi))
            .map(|(s, (e, v))| (*s, *e, v))
    }
}

/// Counts occurrences; generic over the hasher.
pub fn histogram<T, S, I>(items: I, hasher: S) -> HashMap<T, usize, S>
where
    T: Hash + Eq,
    S: BuildHasher,
    I: IntoIterator<Item = T>,
{
    let mut map = HashMap::with_hasher(hasher);
    for item in items {
        *map.entry(item).or_insert(0) += 1;
    }
    map
}

pub fn lookup<'m, K, Q, V>(map: &'m HashMap<K, V>, key: &Q) -> Option<&'m V>
where
    K: Borrow<Q> + Hash + Eq,
    Q: Hash + Eq + ?Sized,
{
    map.get(key)
}

pub fn normalize(input: &str) -> Cow<'_, str> {
    if input.contains(char::is_uppercase) {
        Cow::Owned(input.to_lowercase())
    } else {
        Cow::Borrowed(input)
    }
}

#[derive(Debug, Clone, Copy, PartialEq, PartialOrd, Default)]
pub struct Vec2 {
    pub x: f64,
    pub y: f64,
}

impl Add for Vec2 {
    type Output = Vec2;
    fn add(self, rhs: Vec2) -> Vec2 {
        Vec2 { x: self.x + rhs.x, y: self.y + rhs.y }
    }
}

impl<'a> Add<&'a Vec2> for &'a Vec2 {
    type Output = Vec2;
    fn add(self, rhs: Self) -> Vec2 {
        *self + *rhs
    }
}

impl Display for Vec2 {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        if let Some(precision) = f.precision() {
            write!(f, "({:.*}, {:.*})", precision, self.x, precision, self.y)
        } else {
            write!(f, "({}, {})", self.x, self.y)
        }
    }
}

pub trait Monoid: Sized {
    const IDENTITY: Self;
    fn combine(&self, other: &Self) -> Self;

    fn concat<I>(items: I) -> Self
    where
        I: IntoIterator<Item = Self>,
    {
        items.into_iter().fold(Self::IDENTITY, |acc, x| acc.combine(&x))
    }
}

impl Monoid for i64 {
    const IDENTITY: i64 = 0;
    fn combine(&self, other: &i64) -> i64 {
        self + other
    }
}

impl<A: Monoid, B: Monoid> Monoid for (A, B) {
    const IDENTITY: Self = (A::IDENTITY, B::IDENTITY);
    fn combine(&self, other: &Self) -> Self {
        (self.0.combine(&other.0), self.1.combine(&other.1))
    }
}

pub fn compare_by_key<T, K: Ord>(key: impl Fn(&T) -> K) -> impl Fn(&T, &T) -> Ordering {
    move |a, b| match key(a).cmp(&key(b)) {
        Less => Less,
        Equal => Equal,
        Greater => Greater,
    }
}

pub fn apply_to_all<F>(values: &mut [i32], f: F)
where
    for<'x> F: Fn(&'x mut i32),
{
    values.iter_mut().for_each(|v| f(v));
}

pub struct Wrapper<'a, T: ?Sized + 'a>(pub &'a mut T);

impl<'a, T: ?Sized> Deref for Wrapper<'a, T> {
    type Target = T;
    fn deref(&self) -> &T {
        self.0
    }
}

impl<'a, T: ?Sized> DerefMut for Wrapper<'a, T> {
    fn deref_mut(&mut self) -> &mut T {
        self.0
    }
}

pub fn render<W: fmt::Write>(out: &mut W, rows: &[(&str, u32)]) -> fmt::Result {
    let width = rows.iter().map(|(name, _)| name.len()).max().unwrap_or(0);
    for &(name, count) in rows {
        writeln!(out, "{name:>width$} {count:05}", width = width)?;
    }
    Ok(())
}

type Pair<T> = (T, T);
pub type Callback<'a, A, R = ()> = Box<dyn FnMut(A) -> R + Send + 'a>;

pub fn swap_pair<T>((a, b): Pair<T>) -> Pair<T> {
    (b, a)
}
