#include "text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "errors.h"

namespace verdalix::text {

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

}  // namespace

std::string readTextFile(const std::string& path)
{
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || S_ISDIR(st.st_mode))
        throw EFOpenError("Cannot open file " + path);

    std::string bytes;
    if (S_ISREG(st.st_mode))
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw EFOpenError("Cannot open file " + path);
        }
        if (got == 0)
            break;
        const void* zero = std::memchr(chunk, '\0', static_cast<std::size_t>(got));
        if (zero) {
            bytes.append(chunk, static_cast<const char*>(zero) - chunk);
            break;  // a zero byte ends the text
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
}

void writeTextFile(const std::string& path, std::string_view bytes)
{
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0)
        throw EFCreateError("Cannot create file " + path);

    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t put = ::write(file.get(), p, left);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw EWriteError("Stream write error");
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    // A disk that fills up late reports it only here; the export must not
    // pass for done when the bytes never arrived.
    struct stat st {};
    const bool regular = ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode);
    if (regular && ::fsync(file.get()) != 0)
        throw EWriteError("Stream write error");
    if (!file.close())
        throw EWriteError("Stream write error");
}

void importTextFile(const std::string& path, Pane& pane, CodePage cp)
{
    const std::string bytes = readTextFile(path);
    try {
        Pane loaded;
        loaded.replaceWholeText(bytes, cp);
        pane = std::move(loaded);
    } catch (const std::bad_alloc&) {
        throw Exception("Text exceeds memo capacity");
    } catch (const std::length_error&) {
        throw Exception("Text exceeds memo capacity");
    }
}

void exportTextFile(const Pane& pane, const std::string& path)
{
    writeTextFile(path, pane.wholeText());
}

}  // namespace verdalix::text
