#pragma once
// A pane of a 200 MB file lives in memory the editor component takes from
// malloc. Where the kernel gives huge pages only on request (transparent
// huge pages in "madvise" mode, Debian's default), glibc requests them when
// its tunable glibc.malloc.hugetlb is 1; that cuts the page faults of
// filling such a pane by about 500 times (the import of 200 MB goes from
// about 2.5 s to 1.6 s). glibc reads its tunables once, at start, so the
// program sets the tunable and starts itself again, once, before anything
// else runs.

namespace verdalix::app {

// Returns only when the program runs with the tunable set already, or when
// starting again was not possible; otherwise the process image is replaced.
void restartWithHugePagesForMalloc(char** argv);

}  // namespace verdalix::app
