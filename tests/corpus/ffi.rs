//! Unsafe code and the C boundary: extern blocks, raw pointers, unions,
//! statics, callbacks and a hand-rolled intrusive list.
#![allow(dead_code, unused_variables, non_camel_case_types, static_mut_refs, clippy::all)]

use core::ffi::{c_char, c_int, c_void, CStr};
use core::marker::PhantomData;
use core::mem::{self, ManuallyDrop, MaybeUninit};
use core::ptr::{self, NonNull};
use std::alloc::{alloc, dealloc, Layout};
use std::sync::atomic::{AtomicPtr, AtomicU32, Ordering};

pub type size_t = usize;
pub type callback_t = Option<unsafe extern "C" fn(user: *mut c_void, code: c_int) -> c_int>;

#[repr(C)]
#[derive(Debug, Clone, Copy)]
pub struct timespec {
    pub tv_sec: i64,
    pub tv_nsec: i64,
}

#[repr(C)]
pub struct Buffer {
    data: *mut u8,
    len: size_t,
    cap: size_t,
}

#[repr(C, align(8))]
pub union Value {
    pub int: i64,
    pub float: f64,
    pub ptr: *const c_void,
    bytes: [u8; 8],
}

#[repr(u8)]
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum Kind {
    Int = 1,
    Float = 2,
    Pointer = 0x10,
    Bytes = 1 << 5,
}

#[repr(C)]
pub struct Tagged {
    pub kind: Kind,
    pub value: Value,
}

impl Tagged {
    pub fn as_f64(&self) -> Option<f64> {
        // SAFETY: the tag says which field was written.
        unsafe {
            match self.kind {
                Kind::Int => Some(self.value.int as f64),
                Kind::Float => Some(self.value.float),
                Kind::Pointer | Kind::Bytes => None,
            }
        }
    }
}

unsafe extern "C" {
    pub fn strlen(s: *const c_char) -> size_t;
    pub safe fn abs(x: c_int) -> c_int;
    pub unsafe fn printf(format: *const c_char, ...) -> c_int;
    fn qsort(
        base: *mut c_void,
        count: size_t,
        size: size_t,
        compare: Option<unsafe extern "C" fn(*const c_void, *const c_void) -> c_int>,
    );
    static errno_placeholder: c_int;
}

extern "C" {
    #[link_name = "memcmp"]
    fn compare_bytes(a: *const c_void, b: *const c_void, n: size_t) -> c_int;
}

unsafe extern "C" fn compare_ints(a: *const c_void, b: *const c_void) -> c_int {
    let (a, b) = (*(a as *const i32), *(b as *const i32));
    a.cmp(&b) as c_int
}

pub fn sort_ints(values: &mut [i32]) {
    unsafe {
        qsort(
            values.as_mut_ptr().cast(),
            values.len(),
            mem::size_of::<i32>(),
            Some(compare_ints),
        );
    }
}

#[unsafe(no_mangle)]
pub extern "C" fn boxspring_corpus_add(a: c_int, b: c_int) -> c_int {
    a.wrapping_add(b)
}

pub extern "C" fn run_callback(cb: callback_t, user: *mut c_void) -> c_int {
    match cb {
        Some(f) => unsafe { f(user, 0) },
        None => -1,
    }
}

pub unsafe fn c_str_len(s: *const c_char) -> usize {
    if s.is_null() {
        return 0;
    }
    unsafe { CStr::from_ptr(s) }.to_bytes().len()
}

static COUNTER: AtomicU32 = AtomicU32::new(0);
static mut SCRATCH: [u8; 64] = [0; 64];
static GREETING: &str = "hello";
const MAGIC: u32 = u32::from_le_bytes(*b"BXSP");
const _: () = assert!(MAGIC != 0);
static HEAD: AtomicPtr<Node> = AtomicPtr::new(ptr::null_mut());

pub fn next_id() -> u32 {
    COUNTER.fetch_add(1, Ordering::SeqCst)
}

pub fn scratch_sum() -> u32 {
    // SAFETY: single-threaded use in this corpus.
    unsafe {
        SCRATCH[0] = 1;
        let p = &raw mut SCRATCH;
        (*p).iter().map(|&b| b as u32).sum()
    }
}

pub struct Node {
    value: u64,
    next: *mut Node,
}

pub fn push_lock_free(value: u64) {
    let node = Box::into_raw(Box::new(Node { value, next: ptr::null_mut() }));
    let mut head = HEAD.load(Ordering::Relaxed);
    loop {
        unsafe { (*node).next = head };
        match HEAD.compare_exchange_weak(head, node, Ordering::Release, Ordering::Relaxed) {
            Ok(_) => break,
            Err(actual) => head = actual,
        }
    }
}

/// A raw, growable buffer of `T` with manual allocation.
pub struct RawVec<T> {
    ptr: NonNull<T>,
    cap: usize,
    _owns: PhantomData<T>,
}

unsafe impl<T: Send> Send for RawVec<T> {}
unsafe impl<T: Sync> Sync for RawVec<T> {}

impl<T> RawVec<T> {
    pub const fn new() -> Self {
        RawVec { ptr: NonNull::dangling(), cap: 0, _owns: PhantomData }
    }

    pub fn grow(&mut self) {
        let new_cap = if self.cap == 0 { 4 } else { self.cap * 2 };
        let layout = Layout::array::<T>(new_cap).expect("capacity overflow");
        let new_ptr = unsafe { alloc(layout) } as *mut T;
        let Some(new_ptr) = NonNull::new(new_ptr) else {
            std::alloc::handle_alloc_error(layout);
        };
        if self.cap > 0 {
            unsafe {
                ptr::copy_nonoverlapping(self.ptr.as_ptr(), new_ptr.as_ptr(), self.cap);
                dealloc(self.ptr.as_ptr().cast(), Layout::array::<T>(self.cap).unwrap());
            }
        }
        self.ptr = new_ptr;
        self.cap = new_cap;
    }

    /// # Safety
    /// `index` must be below the capacity and the slot initialised.
    pub unsafe fn get_unchecked(&self, index: usize) -> &T {
        debug_assert!(index < self.cap);
        unsafe { &*self.ptr.as_ptr().add(index) }
    }

    pub unsafe fn write(&mut self, index: usize, value: T) {
        unsafe { self.ptr.as_ptr().add(index).write(value) }
    }
}

impl<T> Drop for RawVec<T> {
    fn drop(&mut self) {
        if self.cap != 0 && mem::size_of::<T>() != 0 {
            unsafe { dealloc(self.ptr.as_ptr() as *mut u8, Layout::array::<T>(self.cap).unwrap()) }
        }
    }
}

pub unsafe trait Zeroable: Sized {
    fn zeroed() -> Self {
        unsafe { MaybeUninit::<Self>::zeroed().assume_init() }
    }
}

unsafe impl Zeroable for u32 {}
unsafe impl Zeroable for timespec {}
unsafe impl<T: Zeroable, const N: usize> Zeroable for [T; N] {}

pub fn transmute_examples() -> (u32, [u8; 4], f32) {
    let bits: u32 = unsafe { mem::transmute::<[u8; 4], u32>([0, 0, 128, 63]) };
    let bytes = bits.to_ne_bytes();
    let back = f32::from_bits(bits);
    let wrapped = ManuallyDrop::new(String::from("leak on purpose"));
    let raw: *const String = &*wrapped;
    let len = unsafe { (&*raw).len() };
    (bits + len as u32, bytes, back)
}

pub fn pointer_arithmetic(data: &[u16]) -> u32 {
    let mut sum = 0u32;
    let mut p = data.as_ptr();
    let end = unsafe { p.add(data.len()) };
    while p != end {
        unsafe {
            sum += *p as u32;
            p = p.offset(1);
        }
    }
    let addr = data.as_ptr() as usize;
    let aligned = addr & !(mem::align_of::<u16>() - 1);
    let raw_const = &raw const sum;
    sum + (aligned == addr) as u32 + unsafe { *raw_const } * 0
}

pub fn inline_bytes(b: &Buffer) -> &[u8] {
    if b.data.is_null() {
        &[]
    } else {
        unsafe { core::slice::from_raw_parts(b.data, b.len) }
    }
}

pub mod sys {
    use super::c_int;

    pub mod consts {
        pub const EINVAL: i32 = 22;
        pub const ENOMEM: i32 = 12;
    }

    extern "C" {
        pub fn getpid() -> c_int;
    }

    pub fn pid() -> i32 {
        unsafe { getpid() }
    }
}

extern "system" fn system_abi(x: u32) -> u32 {
    x
}

extern "C" fn with_variadic_callback(f: unsafe extern "C" fn(c_int, ...) -> c_int) -> c_int {
    unsafe { f(1, 2, 3) }
}
