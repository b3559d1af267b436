// SPDX-License-Identifier: GPL-3.0-or-later
// The table editor on a mail list of a million records: how long it takes
// to open, to jump to the last record and show it, to edit and post there,
// to insert a record and delete it, and how much memory the process holds
// meanwhile. Runs offscreen.
// The editor opens `pause` milliseconds after the main window shows, as a
// person reaches for its button, and the jump to the last record comes
// `reach` milliseconds after the editor shows (0: at once).
//   grid_bench [records] [pause] [reach]
#include <unistd.h>

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <string>

#include "app/huge_pages.h"
#include "store/mail_table.h"
#include "store/sqlite_db.h"
#include "ui/db_grid.h"
#include "ui/db_navigator.h"
#include "ui/mail_table_model.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/table_editor_window.h"

using namespace verdalix;
using Clock = std::chrono::steady_clock;

namespace {

// Times the table editor on a generated table, one step after another on the same two windows.
// main fills a file in a temporary folder, opens the main window and the editor on it, drives them
// through navigator clicks, field changes and scrolling, then removes the folder. The order
// matters: edits and deletes act on the record where the steps before left the table. Each timed
// step ends with a grab, so painting the window is part of its figure.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // A line such as "VmRSS:   51200 kB" gives 51200: substr skips the six characters of the
        // label, stol skips the blanks and stops before the unit.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    app::restartWithHugePagesForMalloc(argv);  // as the program itself runs
    // Qt picks its platform plugin while QApplication is built, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const int pause = argc > 2 ? std::atoi(argv[2]) : 0;
    const int reach = argc > 3 ? std::atoi(argv[3]) : 0;
    ui::MessageBox::setTesting(true);

    const auto dir = std::filesystem::temp_directory_path() / ("verdalix-grid-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "maillist.db").string();
    store::createMailListFile(path);
    {
        // This block closes the statement and the connection before the window opens the same
        // file.
        store::Database db(path, SQLITE_OPEN_READWRITE);
        // One transaction for the whole fill; otherwise SQLite would commit after each row.
        db.exec("BEGIN");
        store::Statement insert(db, "INSERT INTO maillist VALUES(?, ?, '1', 'note', '12/15/26|04:07:31')");
        char address[64], office[32];
        for (int i = 0; i < records; ++i) {
            std::snprintf(address, sizeof address, "user%07d@example%02d.com", i, i % 97);
            std::snprintf(office, sizeof office, "@example%02d.com", i % 97);
            insert.bind(1, std::string_view(address));
            insert.bind(2, std::string_view(office));
            insert.run();
        }
        db.exec("COMMIT");
    }
    std::printf("records: %d\n", records);
    // Taken after the fill, so memory the fill left behind is counted in the base figure.
    const long before = residentKiB();

    auto start = Clock::now();
    ui::TForm1 form1(path);
    form1.show();
    form1.grab();
    std::printf("start the program, show the main window: %8.1f ms\n", msSince(start));
    if (pause > 0) {
        QTest::qWait(pause);
        std::printf("a pause before opening the editor:       %8d ms\n", pause);
    }

    start = Clock::now();
    ui::TForm2 form2(*form1.DataSource1, form1.codePage(), form1.font());
    form2.show();
    form2.grab();  // paint the visible rows
    std::printf("open the editor and show its first rows: %8.1f ms\n", msSince(start));
    // Its start and end on the steady clock, for a profile's time filter
    // (perf record -k CLOCK_MONOTONIC, perf report --time).
    std::fprintf(stderr, "open: %.6f,%.6f\n", std::chrono::duration<double>(start.time_since_epoch()).count(),
                 std::chrono::duration<double>(Clock::now().time_since_epoch()).count());
    const long opened = residentKiB();
    if (reach > 0) {
        QTest::qWait(reach);
        std::printf("a pause before the jump:                 %8d ms\n", reach);
    }

    start = Clock::now();
    QTest::mouseClick(form2.DBNavigator1->button(ui::DbNavigator::nbLast), Qt::LeftButton);
    form2.grab();
    // The grid's row counts from the start of the model's window, so windowStart is added to get
    // the place in the whole table.
    std::printf("jump to the last record and show it:     %8.1f ms (record %lld)\n", msSince(start),
                form2.gridModel().windowStart() + form2.DBGrid1->currentIndex().row());

    start = Clock::now();
    // The table still stands on the last record from the jump. The field is set through form1's
    // table, and the editor's navigator posts it.
    form1.Table1->edit();
    form1.Table1->setField("other", std::string("edited"));
    QTest::mouseClick(form2.DBNavigator1->button(ui::DbNavigator::nbPost), Qt::LeftButton);
    form2.grab();
    std::printf("edit the last record, post, show it:     %8.1f ms\n", msSince(start));

    start = Clock::now();
    QTest::mouseClick(form2.DBNavigator1->button(ui::DbNavigator::nbInsert), Qt::LeftButton);
    // Sorts after the user... addresses, so the new record belongs at the end.
    form1.Table1->setField("address", std::string("zzzz-new@example.com"));
    QTest::mouseClick(form2.DBNavigator1->button(ui::DbNavigator::nbPost), Qt::LeftButton);
    form2.grab();
    std::printf("insert a record, post, show it:          %8.1f ms\n", msSince(start));

    start = Clock::now();
    // The answer is set before the click, because the click does not return until its handler has
    // run.
    ui::MessageBox::setNextAnswer(ui::MessageBox::Answer::Ok);
    QTest::mouseClick(form2.DBNavigator1->button(ui::DbNavigator::nbDelete), Qt::LeftButton);
    form2.grab();
    std::printf("delete it, show the record after it:     %8.1f ms (%lld records)\n", msSince(start),
                form1.Table1->recordCount());

    // The move to the middle is done and painted before the clock starts, so only the delete is
    // timed.
    form2.DBGrid1->scrollToViewRow(records / 2);
    form2.DBGrid1->setCurrentIndex(form2.DBGrid1->indexAt(QPoint(1, 1)));
    form2.grab();
    start = Clock::now();
    ui::MessageBox::setNextAnswer(ui::MessageBox::Answer::Ok);
    QTest::mouseClick(form2.DBNavigator1->button(ui::DbNavigator::nbDelete), Qt::LeftButton);
    form2.grab();
    std::printf("delete the middle record, show the next: %8.1f ms (record %lld)\n", msSince(start),
                form1.Table1->recNo());

    start = Clock::now();
    const std::string beside = form1.Table1->fieldText("address") + "-new";
    QTest::mouseClick(form2.DBNavigator1->button(ui::DbNavigator::nbInsert), Qt::LeftButton);
    form1.Table1->setField("address", beside);
    QTest::mouseClick(form2.DBNavigator1->button(ui::DbNavigator::nbPost), Qt::LeftButton);
    form2.grab();
    std::printf("insert one there, post, show it:         %8.1f ms (record %lld)\n", msSince(start),
                form1.Table1->recNo());

    start = Clock::now();
    // With 1,000,000 records the step is 20,000: rows 0, 20,000 and so on to 980,000.
    for (int row = 0; row < records; row += records / 50) {
        form2.DBGrid1->scrollToViewRow(row);
        form2.grab();
    }
    std::printf("scroll to 50 places across the table:    %8.1f ms\n", msSince(start));

    start = Clock::now();
    // Starts half a step in, at 10,000, and ends at 990,000, so these rows fall midway between
    // those visited above.
    for (int row = records / 100; row < records; row += records / 50) {
        form2.DBGrid1->scrollToViewRow(row);
        form2.grab();
    }
    std::printf("scroll to 50 places between those:       %8.1f ms\n", msSince(start));

    // Far from the record the table stands on (the middle).
    char far[64];
    std::snprintf(far, sizeof far, "user%07d@example%02d.com", records / 5, (records / 5) % 97);
    start = Clock::now();
    form1.Table1->findKey(far);
    form2.grab();
    std::printf("find a record far away, show it:         %8.1f ms (record %lld)\n", msSince(start),
                form1.Table1->recNo());

    std::snprintf(far, sizeof far, "user%07d@example%02d.com-new", records / 10 * 3, (records / 10 * 3) % 97);
    start = Clock::now();
    QTest::mouseClick(form2.DBNavigator1->button(ui::DbNavigator::nbInsert), Qt::LeftButton);
    form1.Table1->setField("address", std::string(far));
    QTest::mouseClick(form2.DBNavigator1->button(ui::DbNavigator::nbPost), Qt::LeftButton);
    form2.grab();
    std::printf("insert one far from it, post, show it:   %8.1f ms (record %lld)\n", msSince(start),
                form1.Table1->recNo());

    // Tells how much of the table the model holds after all the scrolling.
    std::printf("rows held by the grid model: %zu\n", form2.gridModel().cachedRecordCount());
    std::printf("resident memory: %ld KiB before opening, %ld KiB open, %ld KiB after scrolling\n", before, opened,
                residentKiB());
    std::filesystem::remove_all(dir);
    return 0;
}
