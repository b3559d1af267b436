// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Counts the records of a mail list file on a connection and a thread of
// its own, begun as the file is opened: a viewer that needs the count later
// (the table editor, to lay out its rows) finds it made instead of waiting
// a quarter of a second for ten million records. In the same read it finds
// the keys at every PlaceLadder::kStep-th place, so that the first look far
// into the list reads from a key near it instead of walking there. Both
// are the file as a read begun after the start saw it; the table decides
// whether that is still the file it sees.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "place_ladder.h"

struct sqlite3;

namespace verdalix::store {

class CountAhead {
public:
    // The statements that read the keys in the view's order: the first
    // key, and the key kStep places after the one bound.
    struct KeySteps {
        std::string first;
        std::string next;
    };

    // countSql counts the table's records.
    CountAhead(std::string path, std::string countSql, std::optional<KeySteps> keySteps = std::nullopt);
    // Stops a count still running and waits for its thread.
    ~CountAhead();
    CountAhead(const CountAhead&) = delete;
    CountAhead& operator=(const CountAhead&) = delete;

    // Waits for the count; none when it could not be made (a file locked
    // or changed under the read, or a count stopped).
    std::optional<long long> result();
    // Whether result() would answer at once.
    bool counted();
    // Whether the keys are found, or will never be: never waits.
    bool keysDone();
    // The keys found, once keysDone(); empty when none could be read.
    std::vector<PlaceLadder::Rung> takeKeys();

    // For tests: called on the counting thread as its read begins, once
    // the count is handed over (before the keys are looked for), and once
    // the keys are.
    enum class Stage { Reading, Counted, KeysDone };
    static void setStageHook(std::function<void(Stage)> hook);

private:
    void run();
    void count(sqlite3* db);
    std::vector<PlaceLadder::Rung> findKeys(sqlite3* db);
    bool stopping();

    std::string path_;
    std::string countSql_;
    std::optional<KeySteps> keySteps_;
    std::mutex mutex_;
    std::condition_variable counted_;
    sqlite3* reading_ = nullptr;  // while the thread reads, for a stop
    bool stopped_ = false;
    bool countDone_ = false;
    bool keysDone_ = false;
    std::optional<long long> count_;
    std::vector<PlaceLadder::Rung> keys_;
    std::thread thread_;
};

}  // namespace verdalix::store
