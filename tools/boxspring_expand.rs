//! `boxspring-expand`: prints a Rust file, or a whole crate, with every
//! `#[boxspring]` function expanded (`boxspring-expand --help`).
//!
//! The tool is the C++ core's own command line (`boxspring_expand.cc`),
//! which `build.rs` compiles and links into this binary under the
//! `expand-tool` feature; this file only hands it the arguments. Being one
//! self-contained binary, it can be installed with
//! `cargo install boxspring --features expand-tool`.

use std::ffi::CString;
use std::os::raw::{c_char, c_int};
use std::process::exit;

// Linked from the objects that build.rs hands to the linker.
extern "C" {
    fn boxspring_expand_main(argc: c_int, argv: *const *mut c_char) -> c_int;
}

fn main() {
    let args: Vec<CString> = std::env::args_os()
        .map(|arg| {
            #[cfg(unix)]
            let bytes = std::os::unix::ffi::OsStrExt::as_bytes(arg.as_os_str()).to_vec();
            #[cfg(not(unix))]
            let bytes = arg.to_string_lossy().into_owned().into_bytes();
            CString::new(bytes).unwrap_or_else(|_| {
                eprintln!("error: an argument holds a NUL character");
                exit(2)
            })
        })
        .collect();
    let mut argv: Vec<*mut c_char> = args.iter().map(|a| a.as_ptr().cast_mut()).collect();
    argv.push(std::ptr::null_mut());
    let argc = c_int::try_from(args.len()).unwrap_or(c_int::MAX);
    // SAFETY: `argv` holds `argc` NUL-terminated strings and a null pointer,
    // alive for the call; the tool reads them and writes nothing back. It
    // catches every exception itself.
    let status = unsafe { boxspring_expand_main(argc, argv.as_ptr()) };
    // `exit` flushes the C++ side's buffered output.
    exit(status)
}
