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
    return verdalix::cli::run(args, std::cout, std::cerr);
}
