// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's buttons on a large text file, offscreen: import, the
// character filter, the transfer and the export, each timed as one click,
// and the peak memory against the text's size.
//   window_bench [FILE] [--check] [--warm-memory] [--cut-one-by-one] [--no-prefault]
//     without FILE: a 200 MB text made here (CR LF lines of short words,
//     some Chinese, about 30 % of lines holding an address at one of 7
//     domains); --check: at the end, after the peak is taken, compares both
//     panes with what the text layer's own steps make of the file;
//     --warm-memory: before the first click, malloc is made to keep what
//     is freed and three times the text is touched and freed, so the
//     clicks take memory the process has touched before: what a machine's
//     first touch of a page costs (on some virtual machines most of a
//     click) is set apart. The peak then counts that memory too;
//     --cut-one-by-one: a pane changed in place is cut a cut at a time,
//     as before SCI_DELETERANGES, for a side-by-side figure;
//     --no-prefault: a new document's pages are not made present ahead of
//     its fill, for a side-by-side figure.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>

#include "app/huge_pages.h"
#include "store/mail_table.h"
#include "text/extraction.h"
#include "text/line_filters.h"
#include "text/pane.h"
#include "ui/file_dialog.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/pane_editor.h"
#include "ui/progress_note.h"

using namespace verdalix;
using Clock = std::chrono::steady_clock;

namespace {

void makeText(const std::string& path, std::size_t bytes)
{
    const char* words[] = {"lorem", "ipsum", "mail",   "contact", "中文", "联系",
                           "the",   "and",   "report", "2026",    "tel:", "--"};
    const char* domains[] = {"qq.com", "163.com", "126.com", "gmail.com", "sina.com.cn", "example.org", "corp.cn"};
    std::mt19937 rng(5);
    std::string text;
    text.reserve(bytes + 256);
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        const int count = 2 + static_cast<int>(rng() % 11);
        const int at = rng() % 10 < 3 ? static_cast<int>(rng() % (count + 1)) : -1;
        for (int k = 0; k <= count; ++k) {
            if (k == at)
                text += "user" + std::to_string(i) + "@" + domains[rng() % 7] + (k < count ? " " : "");
            if (k < count)
                text += std::string(words[rng() % 12]) + (k + 1 < count || at == count ? " " : "");
        }
        text += "\r\n";
    }
    std::ofstream(path, std::ios::binary) << text;
}

// The clicks above as the text layer's own steps on the file: what the
// panes must hold at the end.
bool sameAsTextLayer(const std::string& path, ui::TForm1& form)
{
    text::Pane left, right;
    {
        std::ifstream in(path, std::ios::binary);
        const std::string raw((std::istreambuf_iterator<char>(in)), {});
        left.replaceWholeText(raw, text::CodePage::utf8());
    }
    right.takeLinesOf(left);  // the character filter's lines are replaced by the transfer
    text::extractByPostOffice(right, left, "163.com", text::CodePage::utf8());
    text::extractBySuffix(right, left, "cn", text::CodePage::utf8());
    text::filterBySubstring(right, left, "@");
    left.takeLinesOf(right);
    text::Pane filtered;
    text::filterByCharacter(left, filtered, "@");
    return left.wholeText() == form.Memo1->bytes() && filtered.wholeText() == form.Memo2->bytes();
}

// Memory touched once and freed, kept by malloc for the allocations that
// follow: every block from the heap, which is never given back.
void warmMemory(std::size_t bytes)
{
    ::mallopt(M_MMAP_MAX, 0);
    ::mallopt(M_TRIM_THRESHOLD, -1);
    void* block = std::malloc(bytes);
    if (!block)
        return;
    std::memset(block, 1, bytes);
    asm volatile("" : : "r"(block) : "memory");  // the block is touched, not left out as unread
    std::free(block);
}

}  // namespace

int main(int argc, char** argv)
{
    app::restartWithHugePagesForMalloc(argv);  // as the program itself runs
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::MessageBox::setTesting(true);
    const auto dir = std::filesystem::temp_directory_path() / ("verdalix-window-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    bool check = false, warm = false;
    std::string inputPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--check")
            check = true;
        else if (arg == "--warm-memory")
            warm = true;
        else if (arg == "--cut-one-by-one")
            ui::PaneEditor::cutOneByOne(true);
        else if (arg == "--no-prefault")
            ui::PaneEditor::prefaultNewDocuments(false);
        else
            inputPath = std::filesystem::absolute(arg).string();
    }
    if (inputPath.empty()) {
        inputPath = (dir / "big.txt").string();
        makeText(inputPath, std::size_t(200) << 20);
    }
    const QString input = QString::fromLocal8Bit(inputPath.c_str());
    const auto textBytes = std::filesystem::file_size(inputPath);
    const std::string table = (dir / "maillist.db").string();
    store::createMailListFile(table);
    ui::TForm1 form(table);
    form.show();
    if (warm) {
        warmMemory(3 * textBytes);
        std::printf("memory warmed: %.0f MB touched and freed before the first click\n",
                    3.0 * static_cast<double>(textBytes) / (1 << 20));
    }

    auto click = [&](const char* label, const char* button) {
        const auto start = Clock::now();
        QTest::mouseClick(form.findChild<QPushButton*>(button), Qt::LeftButton);
        const auto end = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(end - start).count();
        // For `perf report --time` on a run recorded with `-k CLOCK_MONOTONIC`.
        std::fprintf(stderr, "%s: %.6f,%.6f\n", label, std::chrono::duration<double>(start.time_since_epoch()).count(),
                     std::chrono::duration<double>(end.time_since_epoch()).count());
        struct rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        std::printf("%-28s %8.1f ms   left %zu bytes, right %zu bytes, peak so far %.2fx the text\n", label, ms,
                    form.Memo1->bytes().size(), form.Memo2->bytes().size(),
                    static_cast<double>(usage.ru_maxrss) * 1024.0 / static_cast<double>(textBytes));
    };
    ui::FileDialog::setNextAnswer(input);
    click("<<从文件导入", "GetFromFile");
    click("按字符过滤>> with @", "FilterAsStr1");
    click("左平移右>>>>", "LtoR");
    ui::FileDialog::setNextAnswer(QString::fromStdString((dir / "out.txt").string()));
    click("导出为文件>>", "SaveToFile");
    click("<<按邮局提取 163.com", "AsPost");
    click("<<按后缀提取 cn", "AsExt");
    click("<<按字符过滤 with @", "FilterAsStr2");
    click("<<<<右平移左", "RtoL");
    click("按字符过滤>> again", "FilterAsStr1");
    for (const auto& shown : ui::MessageBox::takeShown())
        std::printf("box: %s\n", shown.text.toUtf8().constData());
    std::printf("progress notes shown: %d\n", ui::ProgressNote::takeShownCount());
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.0f MB for a text of %.0f MB: %.2fx\n", static_cast<double>(usage.ru_maxrss) / 1024.0,
                static_cast<double>(textBytes) / (1 << 20),
                static_cast<double>(usage.ru_maxrss) * 1024.0 / static_cast<double>(textBytes));
    if (check)
        std::printf("panes against the text layer: %s\n", sameAsTextLayer(inputPath, form) ? "same" : "DIFFERENT");
    std::filesystem::remove_all(dir);
    return 0;
}
