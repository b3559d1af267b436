// SPDX-License-Identifier: GPL-3.0-or-later
#include "format_readers.h"

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <system_error>

#include "harvest_errors.h"

namespace verdalix::harvest {

namespace {

// Installed, the module stands at a fixed place relative to the programs
// (VERDALIX_FORMATS_FROM_BINDIR), wherever the installation was put. A
// program run from the build tree loads the module built beside it. No
// setting from outside chooses the code that is loaded.
std::filesystem::path modulePath()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path build = VERDALIX_BUILD_DIR;
    if (!error && std::mismatch(build.begin(), build.end(), program.begin(), program.end()).first == build.end())
        return VERDALIX_FORMATS_IN_BUILD;
    const std::filesystem::path bin = error ? std::filesystem::path(VERDALIX_INSTALL_BINDIR) : program.parent_path();
    return (bin / VERDALIX_FORMATS_FROM_BINDIR / VERDALIX_FORMATS_NAME).lexically_normal();
}

struct Loaded {
    const FormatReaders* readers = nullptr;
    std::string error;
};

Loaded load()
{
    const std::filesystem::path path = modulePath();
    // Never closed: the readers are used until the program ends.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return {nullptr, "the format readers (" + path.string() + ") cannot be loaded: " + ::dlerror()};
    using Entry = const FormatReaders* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, VERDALIX_FORMAT_READERS_ENTRY));
    const FormatReaders* readers = entry ? entry() : nullptr;
    if (!readers || readers->version != FormatReaders::kVersion)
        return {nullptr, "the format readers (" + path.string() + ") are of another version of the program"};
    return {readers, {}};
}

}  // namespace

const FormatReaders& formatReaders()
{
    static const Loaded loaded = load();
    if (!loaded.readers)
        throw Skip(loaded.error);
    return *loaded.readers;
}

}  // namespace verdalix::harvest
