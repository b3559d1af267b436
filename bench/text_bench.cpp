// SPDX-License-Identifier: GPL-3.0-or-later
// The pane operations on a text of about 100 MB.
#include <benchmark/benchmark.h>
#include <random>
#include <string>

#include "text/line_filters.h"
#include "text/pane.h"

using namespace verdalix;

namespace {

// Times three pane operations on one generated text of just over 100 MiB: filling a pane,
// filtering its lines by a character, and blanking lines before a sweep. The text is made on first
// use and shared unchanged by the benchmarks. The first two report throughput in bytes of that
// source text.
const std::string& bigText()
{
    static const std::string text = [] {
        // A fixed seed gives the same text in each run, so figures can be compared.
        std::mt19937 rng(1);
        const char* words[] = {"lorem", "ipsum", "dolor", "mail", "contact", "hello", "the", "and"};
        std::string t;
        // Leaves room for the last line, which may pass the 100 MiB mark, without a reallocation.
        t.reserve(105u << 20);
        for (int i = 0; t.size() < (100u << 20); ++i) {
            for (int w = 0; w < 6; ++w) {
                t += words[rng() % 8];
                t += ' ';
            }
            if (i % 5 == 0)
                t += "user" + std::to_string(i) + "@example.com";
            t += "\n";
        }
        return t;
    }();
    return text;
}

void BM_ReplaceWholeText(benchmark::State& state)
{
    for (auto _ : state) {
        text::Pane pane;
        pane.replaceWholeText(bigText(), text::CodePage::utf8());
        benchmark::DoNotOptimize(pane.count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bigText().size()));
}
BENCHMARK(BM_ReplaceWholeText)->Unit(benchmark::kMillisecond);

void BM_FilterByCharacter(benchmark::State& state)
{
    text::Pane left;
    left.replaceWholeText(bigText(), text::CodePage::utf8());
    for (auto _ : state) {
        text::Pane right;
        text::filterByCharacter(left, right, "@");
        benchmark::DoNotOptimize(right.count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bigText().size()));
}
BENCHMARK(BM_FilterByCharacter)->Unit(benchmark::kMillisecond);

void BM_BlankEveryOtherLineAndSweep(benchmark::State& state)
{
    for (auto _ : state) {
        // Each iteration alters its pane, so a new one is filled while the clock stands.
        state.PauseTiming();
        text::Pane pane;
        pane.replaceWholeText(bigText(), text::CodePage::utf8());
        state.ResumeTiming();
        for (std::size_t i = 0; i < pane.count(); i += 2)
            pane.blank(static_cast<long long>(i));
        pane.sweep();
        benchmark::DoNotOptimize(pane.count());
    }
}
BENCHMARK(BM_BlankEveryOtherLineAndSweep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
