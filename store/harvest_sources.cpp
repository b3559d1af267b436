// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest_sources.h"

namespace verdalix::store {

void SourceOf::add(std::string_view address, std::string_view file)
{
    if (files_.empty() || files_.back() != file)
        files_.emplace_back(file);
    addresses_.emplace_back(address, static_cast<std::uint32_t>(files_.size() - 1));
    index_.clear();  // the addresses may have moved
}

// The pointer leads into files_ and holds only until the next add.
const std::string* SourceOf::fileOf(std::string_view address) const
{
    if (index_.empty() && !addresses_.empty()) {
        index_.reserve(addresses_.size());
        // The keys are views into addresses_, so they hold until it changes. try_emplace keeps the
        // first file: after adds (a, f1), (a, f2), a stays at 0.
        for (const auto& [a, file] : addresses_)
            index_.try_emplace(a, file);
    }
    const auto found = index_.find(address);
    return found == index_.end() ? nullptr : &files_[found->second];
}

}  // namespace verdalix::store
