// The command line of boxspring-expand: its options and help, and the
// defaults it takes from where the file lies (the edition in the nearest
// Cargo.toml, whether the file is a crate root).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace boxspring::tool {

enum class Mode { Expand, Parse, Roundtrip };

struct Options {
  Mode mode = Mode::Expand;
  uint16_t edition = 2024;
  bool fmt = false;
  bool crate_root = false;  // follow `mod name;` to the modules' files
  std::string file;         // empty: standard input
};

// What a command line asks for. For `Error`, `message` says what is wrong.
struct CommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  Options options;
  std::string message;
};

// Reads the arguments, and fills in the edition and the crate mode the
// command line leaves open from the file's place and name.
CommandLine parse_command_line(int argc, const char* const* argv);

// The help (for `--help`), the one-line usage (after a usage error) and the
// version line.
extern const char kHelp[];
extern const char kUsage[];
std::string version_line();

// The edition of the package whose nearest Cargo.toml lies in `dir` or
// above it: its `edition`, the workspace's for `edition.workspace = true`,
// 2015 when the manifest names none (as cargo reads it), and 2024, the
// edition of a new crate, when there is no manifest.
uint16_t manifest_edition(const std::string& dir);

}  // namespace boxspring::tool
