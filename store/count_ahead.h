// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Counts the records of a mail list file on a connection and a thread of
// its own, begun as the file is opened: a viewer that needs the count later
// (the table editor, to lay out its rows) finds it made instead of waiting
// a quarter of a second for ten million records. The count is the file as
// a read begun after the start saw it; the table decides whether that is
// still the file it sees.
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct sqlite3;

namespace verdalix::store {

class CountAhead {
public:
    explicit CountAhead(std::string path);
    // Stops a count still running and waits for its thread.
    ~CountAhead();
    CountAhead(const CountAhead&) = delete;
    CountAhead& operator=(const CountAhead&) = delete;

    // Waits for the count; none when it could not be made (a file locked
    // or changed under the read, or a count stopped).
    std::optional<long long> result();

private:
    void run();

    std::string path_;
    std::mutex mutex_;
    sqlite3* counting_ = nullptr;  // while the count runs, for a stop
    bool stopped_ = false;
    std::optional<long long> count_;
    std::thread thread_;
};

}  // namespace verdalix::store
