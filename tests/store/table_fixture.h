// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh mail list file in a folder of its own for every test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "../support/full_disk_vfs.h"
#include "../support/temporary_folder.h"
#include "store/mail_table.h"
#include "store/sqlite_db.h"
#include "store/store_pass.h"
#include "text/pane.h"

namespace verdalix::testing {

class TableFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::make_unique<TemporaryFolder>("store");
        dir_ = folder_->path();
        path_ = (dir_ / "maillist.db").string();
        store::createMailListFile(path_);
        table_ = std::make_unique<store::MailTable>(path_);
    }
    void TearDown() override
    {
        table_.reset();
        folder_.reset();
    }

    // The mail list made anew by another program's SQL, and opened.
    void reopenAs(const std::string& sql)
    {
        table_.reset();
        std::filesystem::remove(path_);
        {
            store::Database db(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            db.exec(sql.c_str());
        }
        table_ = std::make_unique<store::MailTable>(path_);
    }

    // Stores records with the given addresses, straight through the table.
    void add(const std::vector<std::string>& addresses)
    {
        for (const auto& a : addresses) {
            table_->insert();
            table_->setField("address", a);
            table_->post();
        }
    }

    // A store pass over right with the fixture's stamp; what it did.
    store::StoreSummary storePane(text::Pane& right, std::string_view comment = "note",
                                  std::vector<std::string> files = {})
    {
        store::StoreSummary summary;
        store::StoreOptions options;
        options.files = std::move(files);
        options.summary = &summary;
        store::storeLines(right, *table_, comment, stamp_, text::CodePage::utf8(), options);
        return summary;
    }

    // Every address in the table, read by a second connection.
    std::vector<std::string> storedAddresses() const
    {
        store::Database db(path_, SQLITE_OPEN_READONLY);
        store::Statement st(db, "SELECT address FROM maillist ORDER BY address");
        std::vector<std::string> out;
        while (st.step())
            out.emplace_back(st.text(0));
        return out;
    }

    std::unique_ptr<TemporaryFolder> folder_;
    std::filesystem::path dir_;
    std::string path_;
    std::unique_ptr<store::MailTable> table_;
    store::StampFormat stamp_ = store::StampFormat::fromPatterns("%Y-%m-%d", "%H:%M:%S", "AM", "PM");
};

// The same over a file system whose disk a test may fill (FullDiskVfs):
// every test starts and ends with room on it.
class FullDiskTableFixture : public TableFixture {
protected:
    static void SetUpTestSuite() { FullDiskVfs::install(); }
    void TearDown() override
    {
        FullDiskVfs::setBudget(std::nullopt);
        TableFixture::TearDown();
    }
};

}  // namespace verdalix::testing
