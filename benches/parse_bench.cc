// Throughput of the toolkit on real Rust: lexing alone, and lex + parse +
// print, over every file of the round-trip corpus (read once, repeated to
// make a large input). Reported as bytes/s and tokens/s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lex/lexer.h"
#include "syntax/parser.h"
#include "syntax/printer.h"

namespace {

using namespace boxspring;

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(BOXSPRING_CORPUS_DIR)) {
      if (entry.path().extension() != ".rs") continue;
      std::FILE* f = std::fopen(entry.path().c_str(), "rb");
      if (!f) continue;
      std::string text;
      char buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
      out.push_back(std::move(text));
    }
    return out;
  }();
  return files;
}

// Runs `step` over every corpus file each iteration; `step` returns the
// number of tokens it handled, or -1 to stop the benchmark with an error.
template <typename Step>
void over_corpus(benchmark::State& state, Step step) {
  int64_t bytes = 0, tokens = 0;
  for (auto _ : state) {
    for (const std::string& source : corpus()) {
      int64_t handled = step(state, source);
      if (handled < 0) return;
      bytes += static_cast<int64_t>(source.size());
      tokens += handled;
    }
  }
  state.SetBytesProcessed(bytes);
  state.counters["tokens/s"] =
      benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}

void BM_Lex(benchmark::State& state) {
  over_corpus(state, [](benchmark::State&, const std::string& source) -> int64_t {
    TokenStore store;
    SourceMap map;
    Result<TokenRange> r = lex(source, store, map);
    benchmark::DoNotOptimize(r.ok());
    return store.size();
  });
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

void BM_LexParsePrint(benchmark::State& state) {
  over_corpus(state, [](benchmark::State& st, const std::string& source) -> int64_t {
    TokenStore store;
    SourceMap map;
    Result<TokenRange> r = lex(source, store, map);
    if (!r.ok()) {
      st.SkipWithError("corpus file does not lex");
      return -1;
    }
    Tree tree;
    Parser parser(store, tree, *r, Edition::E2021);
    Status s = parse_whole(parser, [&] { return parser.parse_source_file(); });
    if (!s.ok()) {
      st.SkipWithError(s.error().message.c_str());
      return -1;
    }
    Printed printed;
    printed.reserve(store.size());
    Printer(store, tree).print_pieces(parser.top_pieces(), printed);
    benchmark::DoNotOptimize(printed.data());
    return static_cast<int64_t>(printed.size());
  });
}
BENCHMARK(BM_LexParsePrint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
