// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh working folder with an empty mail list for every window test, the
// main window built in it, and the boxes answered by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sqlite3.h>

#include "../support/temporary_folder.h"
#include "store/mail_table.h"
#include "store/sqlite_db.h"
#include "text/pane.h"
#include "ui/file_dialog.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/pane_editor.h"

namespace verdalix::testing {

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::make_unique<TemporaryFolder>("ui", TemporaryFolder::Enter::Yes);
        dir_ = folder_->path();
        ui::MessageBox::setTesting(true);
        if (withTable_) {
            if (foreignTableSql_.empty()) {
                store::createMailListFile("maillist.db");
            } else {
                store::Database db("maillist.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
                db.exec(foreignTableSql_.c_str());
            }
            form_ = std::make_unique<ui::TForm1>();
        }
    }
    void TearDown() override
    {
        form_.reset();
        folder_.reset();
    }

    template <class T> T* find(const char* name) const
    {
        T* w = form_->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void click(const char* button) { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
    void setBox(const char* name, const QString& text) { find<QComboBox>(name)->setCurrentText(text); }
    std::string left() const { return std::string(form_->Memo1->bytes()); }
    std::string right() const { return std::string(form_->Memo2->bytes()); }
    static void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string slurp(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Imports `raw` through the import button: the left pane must then hold
    // what a pane makes of the whole text, without a box.
    void expectImportedAsWholeText(const std::string& raw, text::CodePage cp)
    {
        write("imported.txt", raw);
        text::Pane whole;
        whole.replaceWholeText(raw, cp);
        ui::FileDialog::setNextAnswer(QString("imported.txt"));
        click("GetFromFile");
        EXPECT_TRUE(left() == whole.wholeText());
        EXPECT_TRUE(ui::MessageBox::takeShown().isEmpty());
    }

    bool withTable_ = true;
    // The mail list as another program made it, in place of the program's own.
    std::string foreignTableSql_;
    std::unique_ptr<TemporaryFolder> folder_;
    std::filesystem::path dir_;
    std::unique_ptr<ui::TForm1> form_;
};

}  // namespace verdalix::testing
