/*
 * Turns the command line into a CommandLine value and works out which Rust edition applies when no
 * option names one. parse_command_line reads the arguments first and settles the defaults that
 * depend on the file name afterwards. Without `--edition` it calls manifest_edition, which climbs
 * from the file's directory and has read_manifest scan each Cargo.toml it meets. The help, usage
 * and version texts live here too, but nothing here prints them.
 */
#include "options.h"

#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#ifndef BOXSPRING_VERSION
// A build that defines this must give a quoted string, because version_line appends it to a
// std::string.
#define BOXSPRING_VERSION "unknown"
#endif

namespace boxspring::tool {

const char kUsage[] =
    "usage: boxspring-expand [--edition YEAR] [--crate | --no-crate] [--parse | --roundtrip] "
    "[--fmt] [FILE | -]\n"
    "       boxspring-expand --help | --version\n";

// The years and defaults named here repeat what edition_value, manifest_edition and
// is_crate_root_name decide, so change them together.
const char kHelp[] =
    "boxspring-expand: prints Rust source with every #[boxspring] function expanded\n"
    "\n"
    "usage: boxspring-expand [OPTIONS] [FILE | -]\n"
    "\n"
    "Reads FILE, or standard input when FILE is `-` or left out, runs the attribute on\n"
    "every item under #[boxspring], #[boxspring(...)] or #[boxspring::boxspring], and\n"
    "prints the result. Errors are shown as the compiler shows them. Each place that\n"
    "the tool cannot expand (#[cfg_attr(.., boxspring)], a renaming import of the\n"
    "attribute, a macro_rules! that writes it) gets a note on standard error.\n"
    "\n"
    "options:\n"
    "  --edition YEAR  the Rust edition: 2015, 2018, 2021 or 2024. The default is the\n"
    "                  edition of the nearest Cargo.toml above FILE (above the current\n"
    "                  directory for standard input), or 2024 without one.\n"
    "  --crate         FILE is a crate root: follow every `mod name;` to its file and\n"
    "                  print the whole crate, modules inline. The default for files\n"
    "                  named lib.rs or main.rs.\n"
    "  --no-crate      print FILE alone, with `mod name;` as written.\n"
    "  --parse         only parse; report the first syntax error.\n"
    "  --roundtrip     parse, print the syntax tree, and compare the printed tokens\n"
    "                  with the input's.\n"
    "  --fmt           pass the output through rustfmt when it is on PATH.\n"
    "  -h, --help      print this help.\n"
    "  -V, --version   print the version.\n"
    "\n"
    "exit status:\n"
    "  0  success\n"
    "  1  an error in the input: a file that cannot be read, lexed or parsed, an\n"
    "     item the attribute refuses, or (--roundtrip) a difference\n"
    "  2  a usage error, or an internal fault of the tool\n"
    "\n"
    "examples:\n"
    "  boxspring-expand --fmt src/lib.rs     the whole crate, formatted\n"
    "  echo '#[boxspring] async fn f() {}' | boxspring-expand -\n";

std::string version_line() { return std::string("boxspring-expand ") + BOXSPRING_VERSION + "\n"; }

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // std::getline leaves the '\r' of a CRLF line in place; without this, a value such as "2021"
  // would keep it and match no edition.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// What a manifest says about editions: enough of TOML for the two tables
// that hold one. Values are read as `key = "..."`, `key.workspace = true`
// or `key = { workspace = true }`.
struct Manifest {
  bool package = false;    // has [package]
  bool workspace = false;  // has [workspace]
  std::optional<uint16_t> edition;
  bool inherits = false;  // edition.workspace = true
  std::optional<uint16_t> workspace_edition;
};

// The quotes are part of the match: "2021" or '2021' passes, a bare 2021 gives nullopt. A new
// edition also has to go into the error text of parse_command_line and into kHelp.
std::optional<uint16_t> edition_value(std::string_view value) {
  for (uint16_t year : {2015, 2018, 2021, 2024}) {
    if (value == "\"" + std::to_string(year) + "\"" || value == "'" + std::to_string(year) + "'") {
      return year;
    }
  }
  return std::nullopt;
}

// A file that cannot be opened yields no lines and so an empty Manifest, which manifest_edition
// climbs past like one without a package.
Manifest read_manifest(const std::filesystem::path& path) {
  Manifest m;
  std::ifstream in(path);
  std::string line;
  std::string table;
  while (std::getline(in, line)) {
    std::string_view l = trim(line);
    // Cutting the comment before the other tests lets `edition = "2021" # note` compare as "2021";
    // the second trim drops the space before the '#'.
    if (size_t hash = l.find('#'); hash != std::string_view::npos) l = trim(l.substr(0, hash));
    if (l.empty()) continue;
    if (l.front() == '[') {
      size_t close = l.find(']');
      // For `[package]` the bracket closes at 8, so 7 characters from index 1 give `package`.
      // `[[bin]]` gives `[bin`, which matches no table below, so its keys are ignored.
      table = std::string(trim(l.substr(1, close == std::string_view::npos ? l.npos : close - 1)));
      if (table == "package") m.package = true;
      // `[workspace.package]` counts as a workspace even when no plain `[workspace]` header
      // appears.
      if (table == "workspace" || table.starts_with("workspace.")) m.workspace = true;
      continue;
    }
    size_t eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim(l.substr(0, eq)), value = trim(l.substr(eq + 1));
    if (table == "package" && key == "edition") {
      if (auto e = edition_value(value)) m.edition = e;
      // Handles `edition = { workspace = true }`: edition_value finds no year in it, so only
      // inherits is set.
      if (value.find("workspace") != std::string_view::npos) m.inherits = true;
    } else if (table == "package" && key == "edition.workspace") {
      m.inherits = value == "true";
    } else if (table == "workspace.package" && key == "edition") {
      m.workspace_edition = edition_value(value);
    }
  }
  return m;
}

bool is_crate_root_name(const std::string& file) {
  std::string name = std::filesystem::path(file).filename().string();
  return name == "lib.rs" || name == "main.rs";
}

}  // namespace

uint16_t manifest_edition(const std::string& dir) {
  std::error_code ec;
  // The path must be absolute, since a relative one such as `src` would run out of parents before
  // reaching the directories above the current one.
  std::filesystem::path at = std::filesystem::absolute(dir.empty() ? "." : dir, ec);
  if (ec) return 2024;
  bool inherits = false;
  for (;;) {
    std::filesystem::path manifest = at / "Cargo.toml";
    if (std::filesystem::is_regular_file(manifest, ec)) {
      Manifest m = read_manifest(manifest);
      // Once a package has deferred to its workspace, only a manifest with a workspace can answer;
      // other packages on the way up are passed over. 2015 is Cargo's edition when none is
      // written.
      if (inherits && m.workspace) return m.workspace_edition.value_or(2015);
      if (!inherits && m.package) {
        if (m.edition) return *m.edition;
        if (!m.inherits) return 2015;
        // A root package can inherit from the workspace in its own manifest, so that is tried
        // before climbing.
        if (m.workspace) return m.workspace_edition.value_or(2015);
        inherits = true;
      }
    }
    // The parent of a root directory is itself, so without the second test the loop would never
    // end.
    if (!at.has_parent_path() || at.parent_path() == at) break;
    at = at.parent_path();
  }
  // 2024 means no package was found at all; a package that inherits but has no workspace above it
  // gets 2015.
  return inherits ? 2015 : 2024;
}

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine cl;
  Options& o = cl.options;
  std::optional<uint16_t> edition;
  // Empty means neither flag was given, which leaves the file name to decide; `--no-crate` stores
  // false and overrides that. The last of the two flags wins.
  std::optional<bool> crate_root;
  bool file_given = false;
  auto error = [&](std::string message) {
    cl.action = CommandLine::Action::Error;
    cl.message = std::move(message);
    return cl;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--parse") {
      o.mode = Mode::Parse;
    } else if (a == "--roundtrip") {
      o.mode = Mode::Roundtrip;
    } else if (a == "--fmt") {
      o.fmt = true;
    } else if (a == "--crate") {
      crate_root = true;
    } else if (a == "--no-crate") {
      crate_root = false;
    } else if (a == "--edition" || a.starts_with("--edition=")) {
      // Must come before the ++i below, which would otherwise step past the last argument.
      if (a == "--edition" && i + 1 == argc) return error("`--edition` needs a year");
      // `--edition=` is 10 characters long, so `--edition=2021` leaves `2021`.
      std::string v = a == "--edition" ? argv[++i] : a.substr(10);
      // edition_value expects a quoted TOML value, so the bare year is wrapped in quotes first.
      edition = edition_value("\"" + v + "\"");
      if (!edition) return error("unknown edition `" + v + "`: use 2015, 2018, 2021 or 2024");
    } else if (a == "-h" || a == "--help") {
      // Returns at once, so later arguments are not checked, while an error in an earlier one has
      // already been returned.
      cl.action = CommandLine::Action::Help;
      return cl;
    } else if (a == "-V" || a == "--version") {
      cl.action = CommandLine::Action::Version;
      return cl;
    } else if (a.size() > 1 && a[0] == '-') {
      return error("unknown option `" + a + "`");
    } else if (file_given) {
      return error("more than one file: `" + o.file + "` and `" + a + "`");
    } else {
      // Kept apart from o.file because `-` is stored as an empty name; `- a.rs` must still count
      // as two files.
      file_given = true;
      o.file = a == "-" ? "" : a;
    }
  }
  // Checked after the loop so that `--crate` may stand before or after the file.
  if (o.file.empty() && crate_root.value_or(false)) {
    return error("`--crate` needs a file: modules are found beside it");
  }
  o.crate_root = crate_root.value_or(!o.file.empty() && is_crate_root_name(o.file));
  // The manifests are read only when no edition was given. `src/lib.rs` starts the search in
  // `src`; a plain `lib.rs` has an empty parent, which manifest_edition takes as the current
  // directory.
  o.edition =
      edition
          ? *edition
          : manifest_edition(o.file.empty() ? std::string(".")
                                            : std::filesystem::path(o.file).parent_path().string());
  return cl;
}

}  // namespace boxspring::tool
