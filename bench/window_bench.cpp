// The main window's buttons on a large text file, offscreen: import, the
// character filter, the transfer and the export, each timed as one click.
//   window_bench FILE
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "store/mail_table.h"
#include "ui/file_dialog.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/pane_editor.h"

using namespace verdalix;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_bench FILE\n");
        return 64;
    }
    const QString input = QString::fromLocal8Bit(std::filesystem::absolute(argv[1]).c_str());
    ui::MessageBox::setTesting(true);
    const auto dir = std::filesystem::temp_directory_path() / ("verdalix-window-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string table = (dir / "maillist.db").string();
    store::createMailListFile(table);
    ui::TForm1 form(table);
    form.show();

    auto click = [&](const char* label, const char* button) {
        const auto start = Clock::now();
        QTest::mouseClick(form.findChild<QPushButton*>(button), Qt::LeftButton);
        std::printf("%-28s %8.1f ms   left %zu bytes, right %zu bytes\n", label,
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count(), form.Memo1->bytes().size(),
                    form.Memo2->bytes().size());
    };
    ui::FileDialog::setNextAnswer(input);
    click("<<从文件导入", "GetFromFile");
    click("按字符过滤>> with @", "FilterAsStr1");
    click("左平移右>>>>", "LtoR");
    ui::FileDialog::setNextAnswer(QString::fromStdString((dir / "out.txt").string()));
    click("导出为文件>>", "SaveToFile");
    for (const auto& shown : ui::MessageBox::takeShown())
        std::printf("box: %s\n", shown.text.toUtf8().constData());
    std::filesystem::remove_all(dir);
    return 0;
}
