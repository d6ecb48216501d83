//! A single-threaded executor, timers, channels and async traits: the kind
//! of code an async function rewritten into a boxed future lives among.
#![allow(dead_code, unused_variables, unused_imports)]

use std::cell::{Cell, RefCell};
use std::collections::VecDeque;
use std::future::Future;
use std::pin::{pin, Pin};
use std::rc::{Rc, Weak};
use std::sync::atomic::{AtomicBool, AtomicUsize, Ordering as AtomicOrdering};
use std::sync::{Arc, Mutex};
use std::task::{Context, Poll, RawWaker, RawWakerVTable, Waker};
use std::time::Duration;

pub type BoxFuture<'a, T> = Pin<Box<dyn Future<Output = T> + Send + 'a>>;
pub type LocalBoxFuture<'a, T> = Pin<Box<dyn Future<Output = T> + 'a>>;

/// Resolves after being polled `remaining` times.
pub struct Yield {
    remaining: u32,
}

impl Future for Yield {
    type Output = ();

    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()> {
        if self.remaining == 0 {
            Poll::Ready(())
        } else {
            self.remaining -= 1;
            cx.waker().wake_by_ref();
            Poll::Pending
        }
    }
}

pub fn yield_now() -> Yield {
    Yield { remaining: 1 }
}

struct Task {
    future: RefCell<Option<LocalBoxFuture<'static, ()>>>,
    queued: Cell<bool>,
    queue: Weak<RefCell<VecDeque<Rc<Task>>>>,
}

fn noop_raw_waker() -> RawWaker {
    fn clone(_: *const ()) -> RawWaker {
        noop_raw_waker()
    }
    fn noop(_: *const ()) {}
    static VTABLE: RawWakerVTable = RawWakerVTable::new(clone, noop, noop, noop);
    RawWaker::new(std::ptr::null(), &VTABLE)
}

pub fn noop_waker() -> Waker {
    // SAFETY: every function of the table ignores the data pointer.
    unsafe { Waker::from_raw(noop_raw_waker()) }
}

/// Polls a future to completion on the current thread.
pub fn block_on<F: Future>(future: F) -> F::Output {
    let mut future = pin!(future);
    let waker = noop_waker();
    let mut cx = Context::from_waker(&waker);
    loop {
        if let Poll::Ready(value) = future.as_mut().poll(&mut cx) {
            break value;
        }
        std::thread::yield_now();
    }
}

#[derive(Default)]
pub struct LocalExecutor {
    queue: Rc<RefCell<VecDeque<Rc<Task>>>>,
    spawned: Cell<usize>,
}

impl LocalExecutor {
    pub fn new() -> Self {
        Self::default()
    }

    pub fn spawn(&self, future: impl Future<Output = ()> + 'static) {
        let task = Rc::new(Task {
            future: RefCell::new(Some(Box::pin(future))),
            queued: Cell::new(true),
            queue: Rc::downgrade(&self.queue),
        });
        self.spawned.set(self.spawned.get() + 1);
        self.queue.borrow_mut().push_back(task);
    }

    pub fn run(&self) -> usize {
        let waker = noop_waker();
        let mut cx = Context::from_waker(&waker);
        let mut polls = 0;
        while let Some(task) = {
            let next = self.queue.borrow_mut().pop_front();
            next
        } {
            task.queued.set(false);
            let mut slot = task.future.borrow_mut();
            let Some(mut future) = slot.take() else { continue };
            polls += 1;
            match future.as_mut().poll(&mut cx) {
                Poll::Ready(()) => {}
                Poll::Pending => {
                    *slot = Some(future);
                    drop(slot);
                    if !task.queued.replace(true) {
                        self.queue.borrow_mut().push_back(Rc::clone(&task));
                    }
                }
            }
        }
        polls
    }
}

/// A one-shot channel.
pub fn oneshot<T>() -> (Sender<T>, Receiver<T>) {
    let shared = Arc::new(Mutex::new(Shared { value: None, waker: None, closed: false }));
    (Sender { shared: shared.clone() }, Receiver { shared })
}

struct Shared<T> {
    value: Option<T>,
    waker: Option<Waker>,
    closed: bool,
}

pub struct Sender<T> {
    shared: Arc<Mutex<Shared<T>>>,
}

pub struct Receiver<T> {
    shared: Arc<Mutex<Shared<T>>>,
}

#[derive(Debug, PartialEq, Eq)]
pub struct Canceled;

impl<T> Sender<T> {
    pub fn send(self, value: T) -> Result<(), T> {
        let mut shared = match self.shared.lock() {
            Ok(guard) => guard,
            Err(poisoned) => poisoned.into_inner(),
        };
        if shared.closed {
            return Err(value);
        }
        shared.value = Some(value);
        if let Some(waker) = shared.waker.take() {
            waker.wake();
        }
        Ok(())
    }
}

impl<T> Drop for Sender<T> {
    fn drop(&mut self) {
        let mut shared = self.shared.lock().unwrap();
        shared.closed = true;
        shared.waker.take().map(Waker::wake);
    }
}

impl<T> Future for Receiver<T> {
    type Output = Result<T, Canceled>;

    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Self::Output> {
        let mut shared = self.shared.lock().unwrap();
        if let Some(value) = shared.value.take() {
            return Poll::Ready(Ok(value));
        }
        if shared.closed {
            return Poll::Ready(Err(Canceled));
        }
        shared.waker = Some(cx.waker().clone());
        Poll::Pending
    }
}

pub trait Service<Request> {
    type Response;
    type Error;

    async fn call(&self, request: Request) -> Result<Self::Response, Self::Error>;

    fn ready(&self) -> impl Future<Output = bool> + '_ {
        async { true }
    }
}

pub struct Echo;

impl Service<String> for Echo {
    type Response = String;
    type Error = std::convert::Infallible;

    async fn call(&self, request: String) -> Result<String, Self::Error> {
        yield_now().await;
        Ok(request)
    }
}

pub struct Counted<S> {
    inner: S,
    calls: AtomicUsize,
}

impl<S, R> Service<R> for Counted<S>
where
    S: Service<R>,
{
    type Response = S::Response;
    type Error = S::Error;

    async fn call(&self, request: R) -> Result<S::Response, S::Error> {
        self.calls.fetch_add(1, AtomicOrdering::Relaxed);
        self.inner.call(request).await
    }
}

/// Recursion through a boxed future, written out by hand.
pub fn count_down(n: u64) -> BoxFuture<'static, u64> {
    Box::pin(async move {
        if n == 0 {
            0
        } else {
            1 + count_down(n - 1).await
        }
    })
}

pub fn fib<'a>(memo: &'a mut Vec<Option<u64>>, n: usize) -> LocalBoxFuture<'a, u64> {
    Box::pin(async move {
        if let Some(Some(v)) = memo.get(n) {
            return *v;
        }
        let v = if n < 2 { n as u64 } else { fib(memo, n - 1).await + fib(memo, n - 2).await };
        if memo.len() <= n {
            memo.resize(n + 1, None);
        }
        memo[n] = Some(v);
        v
    })
}

pub async fn sum_all<I>(items: I) -> i64
where
    I: IntoIterator,
    I::Item: Future<Output = i64>,
{
    let mut total = 0;
    for item in items {
        total += item.await;
    }
    total
}

pub async fn first_ok<T, E, F>(attempts: Vec<F>) -> Result<T, Vec<E>>
where
    F: Future<Output = Result<T, E>>,
{
    let mut errors = Vec::new();
    for attempt in attempts {
        match attempt.await {
            Ok(value) => return Ok(value),
            Err(e) => errors.push(e),
        }
    }
    Err(errors)
}

pub async fn with_retry<T, E: std::fmt::Debug, Fut>(
    mut op: impl FnMut(u32) -> Fut,
    max: u32,
) -> Result<T, E>
where
    Fut: Future<Output = Result<T, E>>,
{
    let mut attempt = 0;
    loop {
        match op(attempt).await {
            Ok(v) => break Ok(v),
            Err(e) if attempt + 1 >= max => break Err(e),
            Err(_) => {
                attempt += 1;
                for _ in 0..attempt {
                    yield_now().await;
                }
            }
        }
    }
}

pub async fn pipeline(input: Vec<u8>) -> Result<usize, String> {
    let (tx, rx) = oneshot::<Vec<u8>>();
    let producer = async move {
        let doubled: Vec<u8> = input.iter().map(|b| b.wrapping_mul(2)).collect();
        tx.send(doubled).map_err(|_| "receiver gone".to_string())
    };
    producer.await?;
    let received = rx.await.map_err(|Canceled| String::from("sender dropped"))?;
    Ok(received.len())
}

pub struct Flag(Arc<AtomicBool>);

impl Flag {
    pub async fn wait(&self) {
        while !self.0.load(AtomicOrdering::Acquire) {
            yield_now().await
        }
    }
}

pub fn spawn_many(exec: &LocalExecutor, log: Rc<RefCell<Vec<String>>>) {
    for i in 0..3 {
        let log = Rc::clone(&log);
        exec.spawn(async move {
            for step in 0..i {
                log.borrow_mut().push(format!("task {i} step {step}"));
                Yield { remaining: 1 }.await;
            }
        });
    }
    let closure = async |x: u32| -> u32 { x + 1 };
    exec.spawn(async move {
        let value = closure(41).await;
        assert_eq!(value, 42);
    });
}

pub async fn select_first<A, B>(a: A, b: B) -> Result<A::Output, B::Output>
where
    A: Future + Unpin,
    B: Future + Unpin,
{
    let mut a = a;
    let mut b = b;
    std::future::poll_fn(move |cx| {
        if let Poll::Ready(v) = Pin::new(&mut a).poll(cx) {
            return Poll::Ready(Ok(v));
        }
        Pin::new(&mut b).poll(cx).map(Err)
    })
    .await
}

pub async unsafe fn read_raw(ptr: *const u32) -> u32 {
    unsafe { ptr.read() }
}

pub const fn timeout_for(attempt: u32) -> Duration {
    Duration::from_millis(50 * (1 << attempt))
}
