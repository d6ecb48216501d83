// Pattern matching, control flow, closures and expressions: a small
// expression language with a tokenizer, a parser and an evaluator.
#![allow(dead_code, unused_variables, unreachable_patterns, clippy::all)]

use std::collections::HashMap;
use std::fmt;

#[derive(Debug, Clone, PartialEq)]
pub enum Token<'src> {
    Number(f64),
    Ident(&'src str),
    Op(char),
    LParen,
    RParen,
    Comma,
    Eof,
}

#[derive(Debug, Clone, PartialEq)]
pub enum Expr {
    Num(f64),
    Var(String),
    Neg(Box<Expr>),
    Bin { op: BinOp, lhs: Box<Expr>, rhs: Box<Expr> },
    Call { name: String, args: Vec<Expr> },
    Let(String, Box<Expr>, Box<Expr>),
}

#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
pub enum BinOp {
    Add,
    Sub,
    Mul,
    Div,
    Pow,
}

#[derive(Debug)]
pub enum Error {
    UnexpectedChar { at: usize, found: char },
    UnexpectedToken(String),
    UnknownVariable(String),
    Arity { name: String, expected: usize, found: usize },
}

impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Error::UnexpectedChar { at, found } => write!(f, "unexpected {found:?} at {at}"),
            Error::UnexpectedToken(t) => write!(f, "unexpected token {t}"),
            Error::UnknownVariable(name) => write!(f, "unknown variable `{name}`"),
            Error::Arity { name, expected, found: n @ 0..=1 } => {
                write!(f, "{name} wants {expected} arguments, got only {n}")
            }
            Error::Arity { name, expected, found } => {
                write!(f, "{name} wants {expected} arguments, got {found}")
            }
        }
    }
}

pub fn tokenize(src: &str) -> Result<Vec<Token<'_>>, Error> {
    let bytes = src.as_bytes();
    let mut out = Vec::new();
    let mut i = 0;
    while i < bytes.len() {
        let c = bytes[i] as char;
        match c {
            ' ' | '\t' | '\n' | '\r' => i += 1,
            '0'..='9' | '.' => {
                let start = i;
                while i < bytes.len() && matches!(bytes[i], b'0'..=b'9' | b'.' | b'e' | b'_') {
                    i += 1;
                }
                let text: String = src[start..i].chars().filter(|&c| c != '_').collect();
                let value = text.parse().map_err(|_| Error::UnexpectedChar { at: start, found: c })?;
                out.push(Token::Number(value));
            }
            'a'..='z' | 'A'..='Z' | '_' => {
                let start = i;
                while let Some(b'a'..=b'z' | b'A'..=b'Z' | b'0'..=b'9' | b'_') = bytes.get(i) {
                    i += 1;
                }
                out.push(Token::Ident(&src[start..i]));
            }
            '+' | '-' | '*' | '/' | '^' | '=' => {
                out.push(Token::Op(c));
                i += 1;
            }
            '(' => {
                out.push(Token::LParen);
                i += 1
            }
            ')' => {
                out.push(Token::RParen);
                i += 1;
            }
            ',' => {
                out.push(Token::Comma);
                i += 1;
            }
            other => return Err(Error::UnexpectedChar { at: i, found: other }),
        }
    }
    out.push(Token::Eof);
    Ok(out)
}

pub struct Parser<'t, 'src> {
    tokens: &'t [Token<'src>],
    pos: usize,
}

impl<'t, 'src: 't> Parser<'t, 'src> {
    pub fn new(tokens: &'t [Token<'src>]) -> Self {
        Parser { tokens, pos: 0 }
    }

    fn peek(&self) -> &Token<'src> {
        self.tokens.get(self.pos).unwrap_or(&Token::Eof)
    }

    fn next(&mut self) -> Token<'src> {
        let t = self.peek().clone();
        self.pos += 1;
        t
    }

    fn binding_power(op: char) -> Option<(u8, u8, BinOp)> {
        Some(match op {
            '+' => (1, 2, BinOp::Add),
            '-' => (1, 2, BinOp::Sub),
            '*' => (3, 4, BinOp::Mul),
            '/' => (3, 4, BinOp::Div),
            '^' => (6, 5, BinOp::Pow),
            _ => return None,
        })
    }

    pub fn expr(&mut self, min_bp: u8) -> Result<Expr, Error> {
        let mut lhs = match self.next() {
            Token::Number(n) => Expr::Num(n),
            Token::Op('-') => Expr::Neg(Box::new(self.expr(5)?)),
            Token::LParen => {
                let inner = self.expr(0)?;
                let Token::RParen = self.next() else {
                    return Err(Error::UnexpectedToken("expected `)`".into()));
                };
                inner
            }
            Token::Ident("let") => {
                let Token::Ident(name) = self.next() else {
                    return Err(Error::UnexpectedToken("expected a name".to_owned()));
                };
                match self.next() {
                    Token::Op('=') => {}
                    t => return Err(Error::UnexpectedToken(format!("{t:?}"))),
                }
                let value = self.expr(0)?;
                let body = self.expr(0)?;
                Expr::Let(name.to_string(), Box::new(value), Box::new(body))
            }
            Token::Ident(name) if matches!(self.peek(), Token::LParen) => {
                self.next();
                let mut args = vec![];
                if *self.peek() != Token::RParen {
                    loop {
                        args.push(self.expr(0)?);
                        match self.next() {
                            Token::Comma => continue,
                            Token::RParen => break,
                            t => return Err(Error::UnexpectedToken(format!("{:?}", t))),
                        }
                    }
                } else {
                    self.next();
                }
                Expr::Call { name: name.into(), args }
            }
            Token::Ident(name) => Expr::Var(name.to_owned()),
            t @ (Token::RParen | Token::Comma | Token::Eof) => {
                return Err(Error::UnexpectedToken(format!("{t:?}")))
            }
            Token::Op(c) => return Err(Error::UnexpectedChar { at: self.pos, found: c }),
        };
        loop {
            let op = match *self.peek() {
                Token::Op(op) => op,
                _ => break,
            };
            let Some((l_bp, r_bp, bin)) = Self::binding_power(op) else { break };
            if l_bp < min_bp {
                break;
            }
            self.next();
            let rhs = self.expr(r_bp)?;
            lhs = Expr::Bin { op: bin, lhs: Box::new(lhs), rhs: Box::new(rhs) };
        }
        Ok(lhs)
    }
}

pub struct Env<'p> {
    vars: HashMap<String, f64>,
    parent: Option<&'p Env<'p>>,
}

impl<'p> Env<'p> {
    pub fn root() -> Env<'static> {
        let mut vars = HashMap::new();
        vars.insert("pi".to_string(), std::f64::consts::PI);
        vars.insert("e".to_string(), std::f64::consts::E);
        Env { vars, parent: None }
    }

    fn lookup(&self, name: &str) -> Option<f64> {
        self.vars.get(name).copied().or_else(|| self.parent.and_then(|p| p.lookup(name)))
    }

    pub fn eval(&self, expr: &Expr) -> Result<f64, Error> {
        Ok(match expr {
            &Expr::Num(n) => n,
            Expr::Var(name) => self.lookup(name).ok_or_else(|| Error::UnknownVariable(name.clone()))?,
            Expr::Neg(inner) => -self.eval(inner)?,
            Expr::Bin { op, lhs, rhs } => {
                let (a, b) = (self.eval(lhs)?, self.eval(rhs)?);
                match op {
                    BinOp::Add => a + b,
                    BinOp::Sub => a - b,
                    BinOp::Mul => a * b,
                    BinOp::Div if b == 0.0 => f64::NAN,
                    BinOp::Div => a / b,
                    BinOp::Pow => a.powf(b),
                }
            }
            Expr::Call { name, args } => {
                let values = args.iter().map(|a| self.eval(a)).collect::<Result<Vec<_>, _>>()?;
                match (name.as_str(), values.as_slice()) {
                    ("sqrt", [x]) => x.sqrt(),
                    ("max", [first, rest @ ..]) => rest.iter().fold(*first, |m, &x| m.max(x)),
                    ("min", [a, b]) => a.min(*b),
                    ("sum", all) => all.iter().sum(),
                    (name @ ("sqrt" | "min"), other) => {
                        return Err(Error::Arity {
                            name: name.to_string(),
                            expected: if name == "sqrt" { 1 } else { 2 },
                            found: other.len(),
                        })
                    }
                    (unknown, _) => return Err(Error::UnknownVariable(unknown.into())),
                }
            }
            Expr::Let(name, value, body) => {
                let v = self.eval(value)?;
                let child = Env { vars: HashMap::from([(name.clone(), v)]), parent: Some(self) };
                child.eval(body)?
            }
        })
    }
}

pub fn classify(n: i64) -> &'static str {
    match n {
        i64::MIN..=-1 => "negative",
        0 => "zero",
        1 | 2 | 3 => "small",
        4..10 => "medium",
        x if x % 2 == 0 => "large even",
        _ => "large odd",
    }
}

pub fn slices(values: &[i32]) -> String {
    match values {
        [] => "empty".into(),
        [one] => format!("one: {one}"),
        [first, .., last] if first == last => format!("bookends {first}"),
        [first, middle @ .., last] => format!("{first}..{}..{last}", middle.len()),
    }
}

pub fn references(pair: &(Option<String>, &mut Vec<u8>)) -> usize {
    match pair {
        (Some(ref s), v) if !s.is_empty() => s.len() + v.len(),
        (None, v) => v.len(),
        &(Some(_), ref v) => v.capacity(),
    }
}

#[derive(Debug, Default)]
pub struct Config {
    pub name: String,
    pub retries: u32,
    pub verbose: bool,
    pub tags: Vec<String>,
}

pub fn summarize(config: &Config) -> String {
    let Config { name, retries: r @ 1.., verbose: true, .. } = config else {
        return format!("{} (quiet or no retries)", config.name);
    };
    format!("{name}: {r} retries")
}

pub fn tuple_fields() -> u32 {
    let nested = ((1, 2), [3, 4]);
    let ((a, _), [.., d]) = nested;
    let t = (5u32, (6u32, 7u32));
    a + d + t.1.0 + t.1 .1
}

pub fn closures() -> Vec<i32> {
    let offset = 10;
    let add = |x: i32| x + offset;
    let mut calls = 0;
    let mut count = || calls += 1;
    count();
    count();
    let make_adder = move |n: i32| move |x: i32| -> i32 { x + n + offset };
    let compose = |f: fn(i32) -> i32, g: fn(i32) -> i32| move |x| g(f(x));
    let boxed: Box<dyn Fn(i32) -> i32> = Box::new(|x| x * 2);
    let pipeline: [fn(i32) -> i32; 2] = [|x| x + 1, |x| x - 1];
    let mut out: Vec<i32> = (1..=5).map(add).filter(|&x| x % 2 == 1).collect();
    out.sort_by(|a, b| b.cmp(a));
    out.extend(pipeline.iter().map(|f| f(0)));
    out.push(make_adder(1)(2));
    out.push(boxed(calls));
    out.retain(|x| *x != 0);
    out
}

pub fn labeled() -> (u32, u32) {
    let mut found = (0, 0);
    'rows: for i in 1..10u32 {
        'cols: for j in (1..10).rev().step_by(2) {
            if i * j == 42 {
                found = (i, j);
                break 'rows;
            }
            if j < i {
                continue 'rows;
            }
            if j == 3 {
                continue 'cols;
            }
        }
    }
    let value = 'block: {
        if found.0 == 0 {
            break 'block 0;
        }
        found.0 + found.1
    };
    let mut n = 0;
    let last = loop {
        n += 1;
        if n == 5 {
            break n * 2;
        }
    };
    (value, last)
}

pub fn operators(a: i64, b: i64) -> i64 {
    let mut x = a + b * 2 - (a - b) / 3 % 5;
    x <<= 2;
    x >>= 1;
    x ^= !b & 0xff | a << 3 >> 1;
    x -= -a;
    x *= if a > b && !(b < 0 || a == i64::MAX) { 2 } else { 1 };
    let y = x as i32 as i64;
    let r = ..=y;
    let rr = y..;
    let flag = a >= b || a != b && b <= 0;
    let bits = (a as u64).count_ones() as i64;
    let arr = [a; 3];
    let idx = arr[(b.rem_euclid(3)) as usize];
    let t = (a,);
    let unit = ();
    let cmp = a.max(b).min(100).pow(2).checked_add(1).unwrap_or_default();
    let neg = -(-x);
    let deref = *&y;
    x + y + bits + idx + t.0 + cmp + neg + deref + flag as i64 + r.end + rr.start
}

pub fn try_chain(input: &str) -> Option<u32> {
    let first = input.split(',').next()?.trim().parse::<u32>().ok()?;
    let rest: u32 = input.split(',').skip(1).map(str::trim).filter_map(|s| s.parse::<u32>().ok()).sum();
    Some(first.checked_mul(2)? + rest)
}

pub fn struct_exprs(base: Config) -> Config {
    let tags = vec!["a".to_string()];
    let verbose = true;
    Config { name: "copy".into(), verbose, tags, ..base }
}

pub fn while_let(mut stack: Vec<Option<i32>>) -> i32 {
    let mut total = 0;
    while let Some(Some(top)) = stack.pop() {
        total += top;
    }
    if let [Some(x), ..] = stack[..] {
        total += x;
    } else if stack.is_empty() {
        total -= 1;
    } else {
        total = 0;
    }
    total
}
