// SPDX-License-Identifier: GPL-3.0-or-later
// The window under a Chinese locale: panes, boxes and the table hold bytes
// of code page 936, shown as Chinese and kept exactly.
#include <sqlite3.h>

#include "text/program_texts.h"
#include "ui/pane_editor.h"
#include "window_fixture.h"

using namespace verdalix;

namespace {

class CodePage936 : public verdalix::testing::WindowFixture {
protected:
    void SetUp() override
    {
        previous_ = text::activeCodePage();
        text::setActiveCodePage(text::CodePage::cp936());
        WindowFixture::SetUp();
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        text::setActiveCodePage(previous_);
    }
    text::CodePage previous_;
};

}  // namespace

TEST(PaneEditor936, ShowsChineseAndGivesBackEveryByte)
{
    ui::PaneEditor pane(text::CodePage::cp936());
    // 中文, 丂@ (its second byte is "@"), a lone lead byte, a bad pair.
    const std::string bytes = "\xd6\xd0\xce\xc4 \x81\x40@x\r\n\xff\x81\r\n\x80\xfe";
    pane.setBytes(bytes);
    EXPECT_EQ(pane.bytes(), bytes);
    EXPECT_EQ(pane.text().left(6).toStdString(), "中文 丂@x");
}

TEST_F(CodePage936, SiftsStoresAndReadsInTheCodePage)
{
    const std::string gbk = "\xd6\xd0\xce\xc4 a@qq.com\r\n\x81\x40@QQ.com \xd0\xbb\r\n";
    write("in.txt", gbk);
    ui::FileDialog::setNextAnswer(QString("in.txt"));
    click("GetFromFile");
    EXPECT_EQ(left(), gbk);
    click("FilterAsStr1");
    EXPECT_EQ(right(), "\xd6\xd0\xce\xc4 a@qq.com\r\n\x81\x40@QQ.com \xd0\xbb\r\n\x81\x40@QQ.com \xd0\xbb\r\n");
    form_->Memo1->setBytes("");
    setBox("EditStr", "qq.com");
    click("AsPost");
    const std::string sep = text::programTexts(text::CodePage::cp936()).separatorLine;
    EXPECT_EQ(left(), sep + "\r\n\xd6\xd0\xce\xc4 a@qq.com\r\n\x81\x40@QQ.com\r\n\x81\x40@QQ.com\r\n");
    click("LtoR");
    setBox("Edit1", QStringLiteral("……"));
    click("FilterAsStr2");  // the separator goes back to the left pane
    click("PostTable");
    EXPECT_EQ(right(), "\x81\x40@QQ.com\r\n");  // the second copy was stored already

    store::Database db("maillist.db", SQLITE_OPEN_READONLY);
    store::Statement st(db, "SELECT address, PostOffice, other FROM maillist ORDER BY address");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), "\x81\x40@QQ.com");
    EXPECT_EQ(st.text(1), "@qq.com");
    EXPECT_EQ(st.text(2), "\xce\xde\xd7\xa2\xca\xcd\r\n");  // 无注释 in code page 936

    form_->Memo2->setBytes("");
    click("GetFromTable");
    EXPECT_EQ(right(),
              "\x81\x40@QQ.com\r\n\xd6\xd0\xce\xc4 a@qq.com\r\n" + text::summaryLine(2, text::CodePage::cp936()) +
                  "\r\n");
}

// A file of more than one piece comes in as the whole text would: Chinese
// characters, lone line feeds and lead bytes at the pieces' ends included.
TEST_F(CodePage936, ALargeFileComesInAsTheWholeTextWould)
{
    std::string raw;
    for (int i = 0; raw.size() < (std::size_t(5) << 19); ++i)
        raw += "\xd6\xd0\xce\xc4 " + std::to_string(i) + "@qq.com" + (i % 3 == 0 ? "\n" : "\r\n");
    raw.replace((std::size_t(1) << 20) - 1, 2, "\xd6\xd0");  // a character across the first piece's end
    expectImportedAsWholeText(raw, text::CodePage::cp936());
}
