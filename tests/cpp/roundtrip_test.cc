// Whole Rust files go through lexer, parser and printer and must come out as
// the tokens they went in as: the parser keeps every token it reads, and
// reads every construct of the language. The files are the corpus written
// for this test plus every Rust file of the project itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

// "" when the file round-trips, else what went wrong and where.
std::string round_trip(const fs::path& path) {
  testing::Snippet s;
  std::string source = read_file(path);
  Result<TokenRange> lexed = lex(source, s.store, s.map);
  if (!lexed.ok())
    return "lex error: " + std::string(lexed.error().message) + " " +
           testing::where(s.map, lexed.error().span);
  TokenRange range = *lexed;
  Parser parser(s.store, s.tree, range, Edition::Any);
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

}  // namespace
}  // namespace boxspring
