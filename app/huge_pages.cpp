#include "huge_pages.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace verdalix::app {

void restartWithHugePagesForMalloc(char** argv)
{
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables && std::strstr(tunables, "glibc.malloc.hugetlb"))
        return;  // set, by us or by the user: keep it as it is
    if (std::getenv("VERDALIX_STARTED_AGAIN"))
        return;  // the tunable did not survive a start: do not loop
    std::string value = "glibc.malloc.hugetlb=1";
    if (tunables && *tunables)
        value = std::string(tunables) + ":" + value;
    if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0 || ::setenv("VERDALIX_STARTED_AGAIN", "1", 1) != 0)
        return;
    ::execv("/proc/self/exe", argv);
    // Not possible here (no /proc, say): run on without.
    ::unsetenv("VERDALIX_STARTED_AGAIN");
}

}  // namespace verdalix::app
