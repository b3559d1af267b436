// SPDX-License-Identifier: GPL-3.0-or-later
#include "guarded_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace verdalix::text {

namespace {

// Keeps a mutex-protected list of guarded paths and tells whether a name leads to one of them. A
// query follows symbolic links, then compares device and inode numbers, and also folder and last
// component, which covers files not created yet. Identities are read from the disk on each query
// rather than stored, so a guarded file that is replaced is still recognised.
struct Identity {
    dev_t dev;
    ino_t ino;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return Identity {st.st_dev, st.st_ino};
}

// A name as its folder's inode and the last component.
struct Place {
    std::optional<Identity> folder;
    std::string name;
};

Place placeOf(const std::string& path)
{
    const std::filesystem::path p(path);
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
    return Place {identityOf(folder), p.filename().string()};
}

// Where a name leads: through every symbolic link, also one whose target
// does not exist yet (opening it to write would create that target).
std::string resolved(const std::string& path)
{
    std::filesystem::path p(path);
    // The limit ends a cycle of links.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec)) || ec)
            break;
        const std::filesystem::path target = std::filesystem::read_symlink(p, ec);
        if (ec)
            break;
        // A relative target counts from the link's own folder, not from the working directory.
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p.string();
}

std::mutex g_mutex;
std::vector<std::string> g_guarded;  // one entry per guardFile call

}  // namespace

void guardFile(const std::string& path)
{
    const std::lock_guard lock(g_mutex);
    // Stored absolute, so a later change of working directory does not alter which file is meant.
    g_guarded.push_back(std::filesystem::absolute(path).lexically_normal().string());
}

void unguardFile(const std::string& path)
{
    const std::string normal = std::filesystem::absolute(path).lexically_normal().string();
    const std::lock_guard lock(g_mutex);
    for (auto it = g_guarded.begin(); it != g_guarded.end(); ++it) {
        if (*it == normal) {
            // Removes one entry only: a path guarded twice stays guarded after the first call.
            g_guarded.erase(it);
            return;
        }
    }
}

bool isGuardedFile(const std::string& path)
{
    const std::lock_guard lock(g_mutex);
    if (g_guarded.empty())
        return false;
    const std::string target = resolved(path);
    const std::optional<Identity> file = identityOf(target);
    const Place place = placeOf(target);
    for (const std::string& guarded : g_guarded) {
        // Two empty optionals compare equal, so without the first test a missing file would match
        // every guarded file that is missing too.
        if (file && file == identityOf(guarded))
            return true;
        const Place other = placeOf(guarded);
        if (place.folder && place.folder == other.folder && place.name == other.name)
            return true;
    }
    return false;
}

}  // namespace verdalix::text
