// SPDX-License-Identifier: GPL-3.0-or-later
#include "big_array.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace verdalix::text::detail {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this a block comes from malloc; at or above, from its own mapping.
constexpr std::size_t kMappedFrom = kHugePage;

// The size alone tells which allocator owns a block, so growing and freeing must be given the same
// byte count the block was last grown to.
bool isMapped(std::size_t bytes)
{
    return bytes >= kMappedFrom;
}

// Whole huge pages: 2 MiB stays as it is, 2 MiB and one byte becomes 4 MiB.
std::size_t roundUp(std::size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

void* mapFresh(std::size_t bytes)
{
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

}  // namespace

void* growStorage(void* old, std::size_t oldBytes, std::size_t usedBytes, std::size_t newBytes)
{
    // Relies on newBytes exceeding oldBytes: the old block is then below the threshold too, so it
    // is null or from malloc.
    if (!isMapped(newBytes)) {
        void* p = std::realloc(old, newBytes);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    const std::size_t mappedBytes = roundUp(newBytes);
    if (old && isMapped(oldBytes)) {
        // The kernel moves the pages instead of copying values; the old length must be rounded
        // just as when it was mapped.
        void* p = ::mremap(old, roundUp(oldBytes), mappedBytes, MREMAP_MAYMOVE);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        ::madvise(p, mappedBytes, MADV_HUGEPAGE);
        return p;
    }
    void* p = mapFresh(mappedBytes);
    // Crossing from malloc to a mapping is the one growth that copies here, and only the used
    // bytes.
    if (old) {
        std::memcpy(p, old, usedBytes);
        std::free(old);
    }
    return p;
}

void freeStorage(void* p, std::size_t bytes) noexcept
{
    if (!p)
        return;
    if (isMapped(bytes))
        ::munmap(p, roundUp(bytes));
    else
        std::free(p);
}

}  // namespace verdalix::text::detail
