// SPDX-License-Identifier: GPL-3.0-or-later
// The store pass and the reading of the mail list on a million records.
// Run with --benchmark_filter to pick one; each run builds its own table in
// a temporary folder. Compare with bench/compare_sqlite3.sh.
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>

#include "store/mail_table.h"
#include "store/store_pass.h"
#include "store/table_reading.h"
#include "text/pane.h"

using namespace verdalix;
namespace fs = std::filesystem;

namespace {

// Measures three things on tables of a million records: storing new lines, reading the addresses
// back and filtering by a key prefix. Each benchmark has a file of its own, built by the helpers
// here outside the measured time. The read and filter benchmarks fill their table through the same
// store pass that the first one times.
constexpr int kRecords = 1'000'000;

std::string freshTablePath(const char* name)
{
    const fs::path dir = fs::temp_directory_path() / ("verdalix-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / name;
    // An earlier call may have left a file of this name. Its -wal and -shm go too, since SQLite
    // would otherwise take them for the new file's own.
    fs::remove(path);
    fs::remove(path.string() + "-wal");
    fs::remove(path.string() + "-shm");
    store::createMailListFile(path.string());
    return path.string();
}

text::Pane addressLines(int n)
{
    text::Pane pane;
    for (int i = 0; i < n; ++i)
        pane.append("user" + std::to_string(i) + "@example" + std::to_string(i % 97) + ".com");
    return pane;
}

// Fixed patterns, not the locale's, so the stamps have the same form on each machine.
const store::StampFormat kStamp = store::StampFormat::fromPatterns("%m/%d/%y", "%H:%M:%S", "AM", "PM");

// A fresh table holding n records stored by a store pass.
std::string filledTablePath(const char* name, int n)
{
    const std::string path = freshTablePath(name);
    // Closed again on return; the caller opens the file by its path.
    store::MailTable table(path);
    text::Pane right = addressLines(n);
    store::storeLines(right, table, "note", kStamp, text::CodePage::utf8());
    return path;
}

void BM_StorePassOfNewLines(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = freshTablePath("store.db");
        store::MailTable table(path);
        text::Pane right = addressLines(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        store::storeLines(right, table, "note", kStamp, text::CodePage::utf8());
        benchmark::DoNotOptimize(right.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// One iteration, as each needs a fresh table; real time, so waits for the disk count.
BENCHMARK(BM_StorePassOfNewLines)->Arg(kRecords)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAddresses(benchmark::State& state)
{
    store::MailTable table(filledTablePath("read.db", static_cast<int>(state.range(0))));
    for (auto _ : state) {
        text::Pane right;
        store::readAddresses(table, right, text::CodePage::utf8());
        benchmark::DoNotOptimize(right.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadAddresses)->Arg(kRecords)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrefixFilterOnTheKey(benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count, and
    // each call fills the table anew.
    store::MailTable table(filledTablePath("filter.db", static_cast<int>(state.range(0))));
    for (auto _ : state) {
        // As a prefix, user12345 fits 11 of the million addresses: number 12345 and numbers 123450
        // to 123459.
        store::filterTable(table, "address", state.iterations() % 2 ? "user99999*" : "user12345*");
        benchmark::DoNotOptimize(table.recordCount());
    }
}
BENCHMARK(BM_PrefixFilterOnTheKey)->Arg(kRecords)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
