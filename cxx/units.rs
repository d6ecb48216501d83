//! The core's sources in translation units: a few unity files, each
//! including a share of the sources of one optimisation level, and the
//! sources of a unit that fails compiled again one by one.

use std::fs;

use crate::compiler::Compiler;
use crate::flags::{self, concat, Opt};
use crate::run::{parallel_compiles, run_all};
use crate::script::{fail, join, lossy, relative, say};
use crate::CORE_OPT_LEVELS;

/// One translation unit to compile and the sources it stands for.
pub struct Unit {
    /// The file the compiler reads: a source, or a unity file including
    /// several.
    pub file: String,
    pub object: String,
    /// Where the compiler's messages go.
    pub log: String,
    /// The sources a unity file includes; none for a source compiled alone.
    pub sources: Vec<String>,
    pub opt: Opt,
    /// Whether the compile succeeded, once run.
    pub ok: bool,
}

impl Unit {
    /// Compiles `file` into `object`, whose `.cc` (if any) gives way to the
    /// object's extension.
    pub fn new(
        cxx: &Compiler<'_>,
        file: &str,
        object: &str,
        sources: Vec<String>,
        opt: Opt,
    ) -> Unit {
        let mut stem = object;
        if stem.ends_with(".cc") {
            stem = &stem[0..stem.len() - 3];
        }
        Unit {
            file: file.to_string(),
            object: concat(&[stem, ".", flags::object_extension(cxx.style)]),
            log: concat(&[stem, ".log"]),
            sources,
            opt,
            ok: false,
        }
    }

    /// One source in a unit of its own, its object under `obj/` as the
    /// source is under `src/`.
    fn single(cxx: &Compiler<'_>, src: &str, out: &str, source: &str, opt: Opt) -> Unit {
        let object = join(&join(out, "obj"), &source[src.len() + 1..]);
        fs::create_dir_all(&object[..flags::file_name_start(&object) - 1]).unwrap();
        Unit::new(cxx, source, &object, Vec::new(), opt)
    }

    /// What the compiler printed.
    pub fn printed(&self) -> String {
        match fs::read(&self.log) {
            Ok(text) => lossy(&text),
            Err(_) => String::new(),
        }
    }
}

/// Compiles the sources and returns the objects. Parsing the same standard
/// headers again for every source cost most of a clean build, so the sources
/// of one optimisation level are first compiled as a few units, each
/// including a share of them. Two sources that cannot share a unit (each
/// with its own helper of the same name, say) only cost time: a unit that
/// fails is compiled again one source at a time, and only those errors count.
// Indices, as the sources, their levels and sizes go together.
#[allow(clippy::needless_range_loop)]
pub fn compile_core(cxx: &Compiler, src: &str, out: &str, sources: &[String]) -> Vec<String> {
    let jobs = parallel_compiles();
    let unity = join(out, "unity");
    fs::create_dir_all(unity.as_str()).unwrap();
    // The level (as a number) and size (outside comments) of each source,
    // and the first source of each level, in the order they are met: no
    // vector of levels, which would be one more generic type compiled into
    // the script.
    let mut opts = Vec::new();
    let mut sizes = Vec::new();
    let mut levels = Vec::new();
    let mut total = 0;
    for i in 0..sources.len() {
        let source = &sources[i];
        let opt = flags::opt_for(&relative(src, source), CORE_OPT_LEVELS, cxx.requested_opt);
        let size = match fs::read(source) {
            Ok(text) => flags::code_size(&text),
            Err(_) => 0,
        };
        let mut new_level = true;
        for l in 0..levels.len() {
            if opts[levels[l]] == opt as usize {
                new_level = false;
            }
        }
        if new_level {
            levels.push(i);
        }
        opts.push(opt as usize);
        sizes.push(size);
        total += size;
    }
    let units = flags::unity_units(jobs);
    let mut pending = Vec::new();
    for l in 0..levels.len() {
        let level = opts[levels[l]];
        let opt = flags::opt_for(
            &relative(src, &sources[levels[l]]),
            CORE_OPT_LEVELS,
            cxx.requested_opt,
        );
        let mut group = Vec::new();
        let mut group_sizes = Vec::new();
        let mut size = 0;
        for i in 0..sources.len() {
            if opts[i] == level {
                group.push(i);
                group_sizes.push(sizes[i]);
                size += sizes[i];
            }
        }
        // Each level gets its share of the units by the size of its sources.
        let share = (units * size + total / 2) / if total == 0 { 1 } else { total };
        let unit_of = flags::balance(&group_sizes, share);
        // The units are numbered from 0 without gaps.
        for unit in 0..group.len() {
            let mut members = Vec::new();
            for i in 0..group.len() {
                if unit_of[i] == unit {
                    members.push(sources[group[i]].clone());
                }
            }
            if members.is_empty() {
                break;
            }
            if members.len() == 1 {
                pending.push(Unit::single(cxx, src, out, &members[0], opt));
            } else {
                let file = join(
                    &unity,
                    &concat(&["core", &pending.len().to_string(), ".cc"]),
                );
                let mut text = String::new();
                for member in &members {
                    text += "#include \"";
                    text += member;
                    text += "\"\n";
                }
                fs::write(&file, text.as_str()).unwrap();
                pending.push(Unit::new(cxx, &file, &file, members, opt));
            }
        }
    }
    // Seen with `cargo build -vv`.
    let opt = flags::opt_for("", CORE_OPT_LEVELS, cxx.requested_opt);
    let at_once = if jobs < pending.len() {
        jobs
    } else {
        pending.len()
    };
    say(&concat(&[
        "boxspring: compiling the C++ core with `",
        &cxx.program,
        " ",
        &flags::shown(&cxx.flags(opt)),
        "`, ",
        &at_once.to_string(),
        " at once\n",
    ]));

    let mut objects = Vec::new();
    let mut errors = Vec::new();
    let mut probed = false;
    while !pending.is_empty() {
        run_all(cxx, jobs, &mut pending, &[]);
        let mut again = Vec::new();
        for unit in &pending {
            if unit.ok {
                // Warnings show with `cargo build -vv`.
                say(&unit.printed());
                objects.push(unit.object.clone());
            } else if !unit.sources.is_empty() {
                for source in &unit.sources {
                    again.push(Unit::single(cxx, src, out, source, unit.opt));
                }
            } else {
                errors.push(unit.printed());
            }
        }
        // A compiler that lacks C++20 fails every source: say so once,
        // before compiling them one by one.
        if !probed && (!again.is_empty() || !errors.is_empty()) {
            cxx.probe(out);
            probed = true;
        }
        pending = again;
    }
    if !errors.is_empty() {
        for messages in &errors {
            say(messages);
        }
        fail("boxspring: the C++ core failed to compile (the compiler's messages are above)");
    }
    objects
}
