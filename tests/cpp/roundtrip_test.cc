// Whole Rust files go through lexer, parser and printer and must come out as
// the tokens they went in as: the parser keeps every token it reads, and
// reads every construct of the language. The files are the corpus written
// for this test plus every Rust file of the project itself.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/plain_lex.h"
#include "test_util.h"

namespace boxspring {
namespace {

namespace fs = std::filesystem;

// Inputs of other tests that are not Rust on purpose, or that print
// differently by design (the command-line round trip's normalisations).
constexpr std::string_view kNotRust[] = {"tests/data/lex_error.rs", "tests/data/normalised.rs"};

std::vector<fs::path> rust_files() {
  const fs::path root = BOXSPRING_SOURCE_DIR;
  std::vector<fs::path> out;
  for (const char* dir : {"tests", "src", "examples"}) {
    if (!fs::is_directory(root / dir)) continue;
    for (auto it = fs::recursive_directory_iterator(root / dir);
         it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_directory() && it->path().filename() == "target") {
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file() || it->path().extension() != ".rs") continue;
      std::string relative = fs::relative(it->path(), root).generic_string();
      if (std::find(std::begin(kNotRust), std::end(kNotRust), relative) == std::end(kNotRust))
        out.push_back(it->path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string describe(const TokenStore& store, TokenId id) {
  const Token& t = store[id];
  switch (t.kind) {
    case TokenKind::Ident: return (t.raw ? "r#" : "") + std::string(store.text(t));
    case TokenKind::Literal: return std::string(store.text(t));
    case TokenKind::Punct:
      return std::string(1, t.ch) + (t.spacing == Spacing::Joint ? " (joint)" : " (alone)");
    case TokenKind::GroupOpen: return "group open";
    case TokenKind::GroupClose: return "group close";
  }
  return "?";
}

// Same token as far as the compiler is concerned. A punctuation character
// printed alone where the input joined it to the next one is accepted: the
// printer marks the end of each operator alone.
bool same_token(const TokenStore& store, TokenId input, const PrintedToken& printed) {
  const Token& a = store[input];
  const Token& b = store[printed.id];
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Ident: return a.raw == b.raw && store.text(a) == store.text(b);
    case TokenKind::Literal: return store.text(a) == store.text(b);
    case TokenKind::Punct:
      return a.ch == b.ch && (a.spacing == printed.spacing || printed.spacing == Spacing::Alone);
    case TokenKind::GroupOpen:
    case TokenKind::GroupClose: return a.delim == b.delim;
  }
  return false;
}

// "" when `source` parses as a file of `edition` into `s` and round-trips,
// else what went wrong and where.
std::string round_trip_source(const std::string& source, Edition edition, testing::Snippet& s) {
  Result<TokenRange> lexed = lex(source, s.store, s.map);
  if (!lexed.ok())
    return "lex error: " + std::string(lexed.error().message) + " " +
           testing::where(s.map, lexed.error().span);
  TokenRange range = *lexed;
  Parser parser(s.store, s.tree, range, edition);
  Status st = parse_whole(parser, [&] { return parser.parse_source_file(); });
  if (!st.ok())
    return "parse error: " + std::string(st.error().message) + " " +
           testing::where(s.map, st.error().span);

  Printed printed;
  Printer(s.store, s.tree).print_pieces(parser.top_pieces(), printed);
  size_t n = std::min<size_t>(printed.size(), range.end - range.begin);
  for (size_t i = 0; i < n; ++i) {
    TokenId input = range.begin + static_cast<uint32_t>(i);
    if (!same_token(s.store, input, printed[i]))
      return "printed " + describe(s.store, printed[i].id) + " where the input has " +
             describe(s.store, input) + " " + testing::where(s.map, s.store[input].span);
  }
  if (printed.size() < range.end - range.begin)
    return "printing stops before " + describe(s.store, range.begin + n) + " " +
           testing::where(s.map, s.store[range.begin + n].span);
  if (printed.size() > n) return "printing goes on past the end of the input";
  return "";
}

std::string round_trip(const fs::path& path) {
  testing::Snippet s;
  return round_trip_source(read_file(path), Edition::Any, s);
}

TEST(RoundTrip, EveryRustFilePrintsAsItWasRead) {
  std::vector<fs::path> files = rust_files();
  ASSERT_TRUE(std::any_of(files.begin(), files.end(),
                          [](const fs::path& p) { return p.parent_path().filename() == "corpus"; }))
      << "no corpus found under " << BOXSPRING_SOURCE_DIR;
  for (const fs::path& file : files) {
    std::string problem = round_trip(file);
    EXPECT_EQ(problem, "") << fs::relative(file, BOXSPRING_SOURCE_DIR).string();
  }
}

// The file without its doc comments (the plain lexer leaves those to the
// compiler's tokens), lexed by both lexers: "" when the plain one declines
// or agrees token by token, else where they part.
std::string plain_lex_disagreement(const fs::path& path, bool* taken) {
  std::string text;
  std::istringstream lines(read_file(path));
  for (std::string line; std::getline(lines, line);) {
    size_t first = line.find_first_not_of(" \t");
    bool doc = first != std::string::npos &&
               (line.compare(first, 3, "///") == 0 || line.compare(first, 3, "//!") == 0);
    text += doc ? "" : line;
    text += '\n';
  }
  if (text.starts_with("#!") && !text.starts_with("#![")) return "";  // a script's first line
  TokenStore full;
  SourceMap map;
  Result<TokenRange> lexed = lex(text, full, map);
  TokenStore plain;
  uint32_t base = plain.add_text(text);
  *taken = lex_plain(Str(text.data(), text.size()), base, 7, plain);
  if (!*taken) return "";
  if (!lexed.ok()) return "the plain lexer takes what the lexer refuses";
  if (plain.size() != lexed->end - lexed->begin) return "another number of tokens";
  for (TokenId id{0}; id < plain.end(); ++id) {
    const Token& a = plain[id];
    const Token& b = full[lexed->begin + id.index];
    if (a.kind != b.kind || a.raw != b.raw || a.spacing != b.spacing || a.delim != b.delim ||
        a.ch != b.ch || plain.text(a) != full.text(b))
      return "they part at " + testing::where(map, b.span);
  }
  return "";
}

TEST(RoundTrip, ThePlainLexerAgreesWithTheLexerOnEveryRustFile) {
  bool any_taken = false;
  for (const fs::path& file : rust_files()) {
    bool taken = false;
    EXPECT_EQ(plain_lex_disagreement(file, &taken), "")
        << fs::relative(file, BOXSPRING_SOURCE_DIR).string();
    any_taken |= taken;
  }
  EXPECT_TRUE(any_taken) << "the plain lexer took no file";
}

// The cases of tests/data/unstable_syntax.txt (its head says what each
// field means).
struct UnstableCase {
  std::string year;      // "2015" .. "2024", or "any"
  std::string expected;  // accepted: the node kind; refused: the message
  std::string tokens;    // accepted: the node's tokens
  std::string source;
  int line;
};
struct UnstableCases {
  std::vector<UnstableCase> accepted, refused;
};

UnstableCases unstable_cases() {
  UnstableCases cases;
  std::istringstream file(
      read_file(fs::path(BOXSPRING_SOURCE_DIR) / "tests/data/unstable_syntax.txt"));
  std::vector<UnstableCase>* section = nullptr;
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    if (line == "[accepted]" || line == "[refused]") {
      section = line == "[accepted]" ? &cases.accepted : &cases.refused;
      continue;
    }
    // The source is the last field and may hold ` | ` of its own.
    size_t fields = section == &cases.accepted ? 4 : 3;
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() + 1 < fields) {
      size_t bar = line.find(" | ", start);
      if (bar == std::string::npos) break;
      parts.push_back(line.substr(start, bar - start));
      start = bar + 3;
    }
    parts.push_back(line.substr(start));
    if (!section || parts.size() != fields) {
      ADD_FAILURE() << "unstable_syntax.txt:" << number << ": " << line;
      continue;
    }
    bool accepted = section == &cases.accepted;
    section->push_back({parts[0], parts[1], accepted ? parts[2] : "", parts.back(), number});
  }
  return cases;
}

Edition edition_of(const std::string& year) {
  if (year == "2015") return Edition::E2015;
  if (year == "2018") return Edition::E2018;
  if (year == "2021") return Edition::E2021;
  if (year == "2024") return Edition::E2024;
  return Edition::Any;
}

TEST(RoundTrip, UnstableSyntaxReadsInRustcsShape) {
  UnstableCases cases = unstable_cases();
  ASSERT_FALSE(cases.accepted.empty());
  for (const UnstableCase& c : cases.accepted) {
    SCOPED_TRACE("unstable_syntax.txt:" + std::to_string(c.line) + ": " + c.source);
    testing::Snippet s;
    ASSERT_EQ(round_trip_source(c.source, edition_of(c.year), s), "");
    // Some node of the kind holds exactly the tokens given.
    std::string want = testing::canonical(c.tokens);
    std::vector<std::string> seen;
    for (uint32_t i = 0; i < s.tree.node_count(); ++i) {
      NodeId id{i};
      if (node_kind_name(s.tree.kind(id)) != Str(c.expected)) continue;
      Printed printed;
      Printer(s.store, s.tree).print(id, printed);
      seen.push_back(testing::canonical(s.store, printed));
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), want), seen.end())
        << "no " << c.expected << " of `" << want << "`; found " << seen.size();
  }
}

TEST(RoundTrip, UnstableSyntaxThatRustcRefusesIsRefused) {
  UnstableCases cases = unstable_cases();
  ASSERT_FALSE(cases.refused.empty());
  for (const UnstableCase& c : cases.refused) {
    std::string parsed =
        testing::parse_dump(c.source, &Parser::parse_source_file, edition_of(c.year));
    EXPECT_TRUE(parsed.starts_with("error: " + c.expected + " @") ||
                parsed.starts_with("error: unexpected end of input, " + c.expected + " @"))
        << "unstable_syntax.txt:" << c.line << ": " << c.source << "\n  gives " << parsed;
  }
}

// rustc's nightly parser, where the machine has one, on the same cases:
// it must read every accepted case and refuse every refused one.
TEST(RoundTrip, RustcsNightlyParserAgreesOnTheUnstableSyntax) {
  char dir_template[] = "/tmp/boxspring-unstable-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const fs::path dir = dir_template;
  auto run = [&](const std::string& args) {
    std::string command = "rustc +nightly " + args + " > '" + (dir / "log").string() + "' 2>&1";
    return std::system(command.c_str()) == 0;
  };
  if (!run("--version")) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no nightly toolchain";
  }
  auto parses = [&](const std::string& year, const std::string& source) {
    fs::path file = dir / "case.rs";
    std::ofstream(file) << source;
    return run("-Zparse-crate-root-only --edition " + year + " '" + file.string() + "' -o '" +
               (dir / "out").string() + "'");
  };
  UnstableCases cases = unstable_cases();
  std::map<std::string, std::string> by_year;  // all accepted cases of a year, one file
  for (const UnstableCase& c : cases.accepted)
    if (c.year != "any") by_year[c.year] += c.source + "\n";
  for (const auto& [year, source] : by_year)
    EXPECT_TRUE(parses(year, source)) << year << ":\n" << read_file(dir / "log");
  for (const UnstableCase& c : cases.refused)
    if (c.year != "any")
      EXPECT_FALSE(parses(c.year, c.source))
          << "unstable_syntax.txt:" << c.line << ": " << c.source;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace boxspring
