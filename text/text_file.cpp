// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "errors.h"
#include "guarded_files.h"
#include "line_breaks.h"

namespace verdalix::text {

std::string absolutePath(const std::string& path)
{
    std::error_code ec;
    const auto abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.lexically_normal().string();
}

namespace {

class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    // Closes now and reports whether the kernel accepted the close.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Opening never waits: a FIFO with nobody at its other end would block
// open() for good, so it is opened without waiting and then read normally.
bool clearNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

namespace {

// Where reading puts the bytes: room for the next read, then how many of
// the bytes read there are taken (every one before the first zero byte).
class ReadTarget {
public:
    // Before the first read: the size the source says it has, 0 if none.
    virtual void expect(std::size_t total) = 0;
    virtual std::span<char> room() = 0;
    virtual void took(std::size_t bytes) = 0;

protected:
    ~ReadTarget() = default;
};

// Reads fd to its end, or to the first zero byte, into target.
void readToEnd(int fd, const struct stat& st, const std::string& failure, const Progress& progress, bool waitForWriter,
               ReadTarget& target)
{
    const std::size_t total = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    target.expect(total);
    std::size_t done = 0;
    std::span<char> room;
    // Takes the bytes just read; false once a zero byte has ended the text.
    auto take = [&](ssize_t got) {
        const void* zero = std::memchr(room.data(), '\0', static_cast<std::size_t>(got));
        const std::size_t taken = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - room.data())
                                       : static_cast<std::size_t>(got);
        target.took(taken);
        done += taken;
        return zero == nullptr;
    };
    constexpr std::size_t kStep = std::size_t(8) << 20;
    auto readMore = [&] {
        if (progress)
            progress(done, total);
        room = target.room();
        // In steps, so that progress is told while a large file comes in.
        return ::read(fd, room.data(), std::min(room.size(), kStep));
    };
    bool more = true;
    if (waitForWriter) {
        // Without a writer a FIFO reads as ended at once: nothing to import.
        // With one that has written nothing yet, wait for it as for a file.
        const ssize_t got = readMore();
        if (got == 0 || (got < 0 && errno != EAGAIN) || !clearNonBlocking(fd))
            throw EFOpenError(failure);
        if (got > 0)
            more = take(got);
    }
    while (more) {
        const ssize_t got = readMore();
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw EFOpenError(failure);
        }
        more = got > 0 && take(got);
    }
}

// Into memory the pane can keep: for a regular file the memory has the
// file's size from the start, so a large file is never copied a second time.
class WholeText final : public ReadTarget {
public:
    void expect(std::size_t total) override { bytes_.resize(total != 0 ? total + 1 : std::size_t(1) << 16); }
    std::span<char> room() override
    {
        if (used_ == bytes_.size())
            bytes_.resize(bytes_.size() * 2);
        return {bytes_.data() + used_, bytes_.size() - used_};
    }
    void took(std::size_t bytes) override { used_ += bytes; }
    BigArray<char> text() &&
    {
        bytes_.resize(used_);
        return std::move(bytes_);
    }

private:
    BigArray<char> bytes_;
    std::size_t used_ = 0;
};

// Through one buffer, each step's bytes handed on as they come.
class Pieces final : public ReadTarget {
public:
    explicit Pieces(const std::function<void(std::string_view)>& sink) : sink_(sink) {}
    void expect(std::size_t) override {}
    std::span<char> room() override { return {buffer_.data(), buffer_.size()}; }
    void took(std::size_t bytes) override
    {
        if (bytes != 0)
            sink_(std::string_view(buffer_.data(), bytes));
    }

private:
    const std::function<void(std::string_view)>& sink_;
    std::vector<char> buffer_ = std::vector<char>(std::size_t(1) << 20);
};

// Opens path for reading without ever waiting on it, and reads it into
// target; throws EFOpenError when it cannot.
void readFile(const std::string& path, const Progress& progress, ReadTarget& target)
{
    const std::string failure = "Cannot open file " + path;
    if (isGuardedFile(path))
        throw EFOpenError(failure);
    const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || S_ISDIR(st.st_mode))
        throw EFOpenError(failure);
    const bool fifo = S_ISFIFO(st.st_mode);
    if (!fifo && !clearNonBlocking(file.get()))
        throw EFOpenError(failure);
    readToEnd(file.get(), st, failure, progress, fifo, target);
}

// Runs load; memory running out there is the pane's limit, as the user is
// told it.
template <class Load> void withinMemoCapacity(Load&& load)
{
    try {
        load();
    } catch (const std::bad_alloc&) {
        throw Exception("Text exceeds memo capacity");
    } catch (const std::length_error&) {
        throw Exception("Text exceeds memo capacity");
    }
}

// Writes what produce gives to fd, every byte or an error.
void writeAll(int fd, const std::function<void(const std::function<void(std::string_view)>&)>& produce)
{
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // The disk starts writing each few megabytes as they are handed over, so
    // the flush at the end waits for the last ones only.
    constexpr off_t kWritebackStep = off_t {8} << 20;
    off_t written = 0, handedToDisk = 0;
    produce([&](std::string_view bytes) {
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const ssize_t put = ::write(fd, p, left);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                throw EWriteError("Stream write error");
            p += put;
            left -= static_cast<std::size_t>(put);
            written += put;
        }
        if (regular && written - handedToDisk >= kWritebackStep) {
            ::sync_file_range(fd, handedToDisk, written - handedToDisk, SYNC_FILE_RANGE_WRITE);
            handedToDisk = written;
        }
    });
    // A disk that fills up late reports it only here; the export must not
    // pass for done when the bytes never arrived.
    if (regular && ::fsync(fd) != 0)
        throw EWriteError("Stream write error");
}

}  // namespace

BigArray<char> readTextBytes(const std::string& path, const Progress& progress)
{
    WholeText whole;
    readFile(path, progress, whole);
    return std::move(whole).text();
}

void readTextFileInPieces(const std::string& path, const std::function<void(std::string_view)>& sink,
                          const Progress& progress)
{
    Pieces pieces(sink);
    readFile(path, progress, pieces);
}

BigArray<char> readStandardInput()
{
    const std::string failure = "Cannot open file -";
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) != 0 || S_ISDIR(st.st_mode))
        throw EFOpenError(failure);
    WholeText whole;
    readToEnd(STDIN_FILENO, st, failure, {}, false, whole);
    return std::move(whole).text();
}

std::string readTextFile(const std::string& path)
{
    const BigArray<char> bytes = readTextBytes(path);
    return std::string(bytes.data() ? bytes.data() : "", bytes.size());
}

void writeTextFile(const std::string& path, std::string_view bytes)
{
    writeTextFile(path, [bytes](const std::function<void(std::string_view)>& write) { write(bytes); });
}

void writeTextFile(const std::string& path,
                   const std::function<void(const std::function<void(std::string_view)>&)>& produce)
{
    const std::string failure = "Cannot create file " + path;
    if (isGuardedFile(path))
        throw EFCreateError(failure);
    // A FIFO without a reader fails here at once (ENXIO) instead of waiting.
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666));
    if (file.get() < 0 || !clearNonBlocking(file.get()))
        throw EFCreateError(failure);
    writeAll(file.get(), produce);
    if (!file.close())
        throw EWriteError("Stream write error");
}

void writeStandardOutput(const std::function<void(const std::function<void(std::string_view)>&)>& produce)
{
    writeAll(STDOUT_FILENO, produce);
}

void importTextFile(const std::string& path, Pane& pane, CodePage cp, const Progress& progress)
{
    importText([&] { return readTextBytes(path, progress); }, pane, cp);
}

void importText(const std::function<BigArray<char>()>& read, Pane& pane, CodePage cp)
{
    withinMemoCapacity([&] {
        Pane loaded;
        loaded.adoptWholeText(read(), cp);
        pane = std::move(loaded);
    });
}

void importTextFileInPieces(const std::string& path, CodePage cp, const std::function<void(std::string_view)>& sink,
                            const Progress& progress)
{
    withinMemoCapacity([&] {
        LineBreakNormalizer normalizer(cp);
        readTextFileInPieces(
            path, [&](std::string_view piece) { normalizer.add(piece, sink); }, progress);
        normalizer.finish(sink);
    });
}

void exportTextFile(const Pane& pane, const std::string& path)
{
    writeTextFile(path, [&pane](const std::function<void(std::string_view)>& write) { pane.forEachChunk(write); });
}

}  // namespace verdalix::text
