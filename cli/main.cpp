// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <iostream>

#include "cli_runner.h"
#include "text/code_page.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    verdalix::text::setActiveCodePage(verdalix::text::CodePage::fromLocale());
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    int status = verdalix::cli::run(args, std::cout, std::cerr);
    // What is still buffered, and the close itself, can fail too (a full
    // disk, a file system that reports late): then the run did not do all it
    // said. A step that could not write has said so already.
    const bool toldAlready = !std::cout.good();
    const bool written = static_cast<bool>(std::cout.flush());
    if ((!written && !toldAlready) || (::close(STDOUT_FILENO) != 0 && errno != EBADF && !toldAlready)) {
        std::cerr << "Stream write error.\n";
        if (status == verdalix::cli::kExitOk || status == verdalix::cli::kExitAborted)
            status = verdalix::cli::kExitFailed;
    }
    return status;
}
