// Edition 2024 code: let chains in `if` and `while`, precise capturing,
// `unsafe extern` blocks and a few newer forms, in a small config reader.
#![allow(dead_code, unused_variables)]

use std::collections::HashMap;
use std::fmt::Display;

#[derive(Debug, Clone, PartialEq)]
pub enum Value {
    Bool(bool),
    Int(i64),
    Text(String),
    List(Vec<Value>),
    Table(HashMap<String, Value>),
}

impl Value {
    pub fn as_int(&self) -> Option<i64> {
        if let Value::Int(n) = self { Some(*n) } else { None }
    }

    pub fn get(&self, key: &str) -> Option<&Value> {
        if let Value::Table(t) = self && let Some(v) = t.get(key) {
            Some(v)
        } else {
            None
        }
    }

    pub fn path(&self, dotted: &str) -> Option<&Value> {
        let mut current = self;
        for part in dotted.split('.') {
            current = current.get(part)?;
        }
        Some(current)
    }
}

pub fn parse_line(line: &str) -> Option<(String, Value)> {
    let line = line.trim();
    if line.is_empty() || line.starts_with('#') {
        return None;
    }
    let (key, raw) = line.split_once('=')?;
    let (key, raw) = (key.trim(), raw.trim());
    let value = if raw == "true" || raw == "false" {
        Value::Bool(raw == "true")
    } else if let Ok(n) = raw.parse::<i64>() {
        Value::Int(n)
    } else if raw.starts_with('[')
        && let Some(inner) = raw.strip_prefix('[').and_then(|r| r.strip_suffix(']'))
    {
        Value::List(inner.split(',').filter_map(|item| parse_scalar(item.trim())).collect())
    } else if let Some(text) = raw.strip_prefix('"') && let Some(text) = text.strip_suffix('"') {
        Value::Text(text.to_owned())
    } else {
        return None;
    };
    Some((key.to_owned(), value))
}

fn parse_scalar(s: &str) -> Option<Value> {
    match s {
        "" => None,
        "true" => Some(Value::Bool(true)),
        "false" => Some(Value::Bool(false)),
        _ if let Ok(n) = s.parse() => Some(Value::Int(n)),
        _ => Some(Value::Text(s.trim_matches('"').to_string())),
    }
}

pub fn parse(source: &str) -> Value {
    let mut root: HashMap<String, Value> = HashMap::new();
    let mut section: Option<String> = None;
    for line in source.lines() {
        let trimmed = line.trim();
        if let Some(name) = trimmed.strip_prefix('[')
            && let Some(name) = name.strip_suffix(']')
            && !name.is_empty()
        {
            section = Some(name.to_string());
            root.entry(name.to_string()).or_insert_with(|| Value::Table(HashMap::new()));
            continue;
        }
        let Some((key, value)) = parse_line(trimmed) else { continue };
        match &section {
            Some(name) if let Some(Value::Table(table)) = root.get_mut(name) => {
                table.insert(key, value);
            }
            _ => {
                root.insert(key, value);
            }
        }
    }
    Value::Table(root)
}

pub fn port(config: &Value) -> u16 {
    if let Some(server) = config.get("server")
        && let Some(Value::Int(port)) = server.get("port")
        && let Ok(port) = u16::try_from(*port)
        && port != 0
    {
        port
    } else {
        8080
    }
}

pub fn drain_ints(values: &mut Vec<Value>) -> i64 {
    let mut sum = 0;
    while let Some(last) = values.last()
        && let Some(n) = last.as_int()
    {
        sum += n;
        values.pop();
    }
    sum
}

pub fn names<'a>(table: &'a HashMap<String, Value>) -> impl Iterator<Item = &'a str> + use<'a> {
    table.keys().map(String::as_str)
}

pub fn display_all<T: Display>(items: &[T]) -> impl Iterator<Item = String> + use<'_, T> {
    items.iter().map(|item| format!("<{item}>"))
}

unsafe extern "C" {
    pub safe fn labs(x: std::ffi::c_long) -> std::ffi::c_long;
    pub unsafe fn atoi(s: *const std::ffi::c_char) -> std::ffi::c_int;
}

#[unsafe(no_mangle)]
pub extern "C" fn corpus_config_version() -> u32 {
    3
}

pub fn magnitude(x: i64) -> i64 {
    labs(x as std::ffi::c_long) as i64
}

pub async fn load(sources: Vec<String>) -> Vec<Value> {
    let parse_one = async |s: String| parse(&s);
    let mut out = Vec::with_capacity(sources.len());
    for source in sources {
        out.push(parse_one(source).await);
    }
    out
}

pub fn raw_pointers(values: &mut [u8; 4]) -> usize {
    let p = &raw mut values[0];
    let q = &raw const values[3];
    unsafe { q.offset_from(p) as usize }
}

pub fn nested_chain(a: Option<i32>, b: Result<i32, ()>, limit: i32) -> i32 {
    if let Some(x) = a
        && let Ok(y) = b
        && x + y < limit
        && let Some(z) = x.checked_mul(y)
    {
        z
    } else if let Some(x) = a && x > 0 {
        x
    } else {
        0
    }
}
