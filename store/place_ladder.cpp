// SPDX-License-Identifier: GPL-3.0-or-later
#include "place_ladder.h"

namespace verdalix::store {

void PlaceLadder::keepFor(unsigned long long viewVersion, long long fileVersion)
{
    if (viewVersion == viewVersion_ && fileVersion == fileVersion_)
        return;
    rungs_.clear();
    viewVersion_ = viewVersion;
    fileVersion_ = fileVersion;
}

}  // namespace verdalix::store
