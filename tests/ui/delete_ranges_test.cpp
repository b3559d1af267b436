// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in editor's changes of ours. Its one-pass cut of many ranges
// (SCI_DELETERANGES) against cutting them one at a time, on random
// documents: the same text, the same lines, and a line index later edits go
// on from; where it refuses (undo recorded, a CR LF split or joined), the
// document is as it was. And text inserted anywhere, its line ends found a
// block at a time: the lines are where CR and LF put them.
#include <gtest/gtest.h>

#include <Qsci/qsciscintillabase.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Range {
    std::uint32_t offset;
    std::uint32_t size;
};

class Document {
public:
    explicit Document(const std::string& text)
    {
        editor_.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
        editor_.SendScintilla(QsciScintillaBase::SCI_SETCODEPAGE,
                              static_cast<unsigned long>(QsciScintillaBase::SC_CP_UTF8));
        editor_.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(text.size()), text.c_str());
    }
    QsciScintillaBase& editor() { return editor_; }
    std::string text() const
    {
        const long length = editor_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        const auto* bytes =
            static_cast<const char*>(editor_.SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
        return std::string(bytes, static_cast<std::size_t>(length));
    }
    // Where each line starts, and the line of each position.
    std::vector<long> lineStarts() const
    {
        return askEach(QsciScintillaBase::SCI_POSITIONFROMLINE,
                       editor_.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
    }
    std::vector<long> linesOfPositions() const
    {
        return askEach(QsciScintillaBase::SCI_LINEFROMPOSITION,
                       editor_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    }
    long deleteRanges(const std::vector<Range>& ranges)
    {
        return editor_.SendScintilla(QsciScintillaBase::SCI_DELETERANGES, static_cast<uintptr_t>(ranges.size()),
                                     reinterpret_cast<const char*>(ranges.data()));
    }
    void deleteOneByOne(const std::vector<Range>& ranges)
    {
        for (auto range = ranges.rbegin(); range != ranges.rend(); ++range)
            editor_.SendScintilla(QsciScintillaBase::SCI_DELETERANGE, static_cast<unsigned long>(range->offset),
                                  static_cast<long>(range->size));
    }

private:
    // The editor's answers to message for each argument from 0 to last.
    std::vector<long> askEach(unsigned int message, long last) const
    {
        std::vector<long> answers;
        for (long i = 0; i <= last; ++i)
            answers.push_back(editor_.SendScintilla(message, static_cast<unsigned long>(i)));
        return answers;
    }

    QsciScintillaBase editor_;
};

// Lines of short words, some of them Chinese, ending mostly in CR LF and
// now and then in a lone LF or CR; the last one sometimes without a break.
std::string randomText(std::mt19937& random)
{
    static const char* const words[] = {"a", "mail@x.cn", "中文", "the", "", "--", "é"};
    static const char* const breaks[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\n", "\r"};
    std::string text;
    const int lines = static_cast<int>(random() % 40);
    for (int line = 0; line < lines; ++line) {
        for (int w = static_cast<int>(random() % 4); w > 0; --w)
            text += words[random() % std::size(words)];
        if (line + 1 < lines || random() % 3 != 0)
            text += breaks[random() % std::size(breaks)];
    }
    return text;
}

// Where each line starts, by the document's own rules: after an LF, or
// after a CR that no LF follows.
std::vector<std::size_t> lineStartsOf(const std::string& text)
{
    std::vector<std::size_t> starts {0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            starts.push_back(i + 1);
    }
    return starts;
}

// Sorted ranges, neither touching nor overlapping: whole lines, pieces
// within a line, and any bytes at all.
std::vector<Range> randomRanges(std::mt19937& random, const std::string& text)
{
    std::vector<Range> ranges;
    const std::vector<std::size_t> starts = lineStartsOf(text);
    std::size_t at = 0;
    while (at < text.size() && random() % 5 != 0) {
        std::size_t from = at + random() % 6, to = 0;
        switch (random() % 3) {
        case 0: {  // whole lines, from one line start to another
            std::size_t first = 0;
            while (first < starts.size() && starts[first] < from)
                ++first;
            if (first + 1 >= starts.size())
                return ranges;
            from = starts[first];
            to = starts[std::min(starts.size() - 1, first + 1 + random() % 3)];
            break;
        }
        case 1: {  // within a line, its break kept
            std::size_t end = from;
            while (end < text.size() && text[end] != '\r' && text[end] != '\n')
                ++end;
            to = from + (end > from ? random() % (end - from + 1) : 0);
            break;
        }
        default:
            to = from + 1 + random() % 8;
        }
        to = std::min(to, text.size());
        if (to <= from)
            continue;
        ranges.push_back({static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - from)});
        at = to + 1;
    }
    return ranges;
}

bool splitsOrJoinsCrLf(const std::string& text, const std::vector<Range>& ranges)
{
    for (const Range& r : ranges) {
        const std::size_t end = r.offset + r.size;
        if (r.offset > 0 && text[r.offset - 1] == '\r' &&
            (text[r.offset] == '\n' || (end < text.size() && text[end] == '\n')))
            return true;
    }
    return false;
}

}  // namespace

TEST(DeleteRanges, CutsAsOneByOneWouldOnRandomDocuments)
{
    std::mt19937 random(17);
    int cut = 0, refused = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const std::string text = randomText(random);
        const std::vector<Range> ranges = randomRanges(random, text);
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        Document bulk(text), oneByOne(text);
        const long done = bulk.deleteRanges(ranges);
        if (done == 0) {
            ++refused;
            EXPECT_TRUE(splitsOrJoinsCrLf(text, ranges)) << "refused without a reason";
            EXPECT_EQ(bulk.text(), text);
            EXPECT_EQ(bulk.lineStarts(), oneByOne.lineStarts());
            continue;
        }
        ++cut;
        ASSERT_EQ(done, 1);
        oneByOne.deleteOneByOne(ranges);
        ASSERT_EQ(bulk.text(), oneByOne.text());
        ASSERT_EQ(bulk.lineStarts(), oneByOne.lineStarts());
        ASSERT_EQ(bulk.linesOfPositions(), oneByOne.linesOfPositions());
        // Later edits go on from the line index the pass left.
        for (int edit = 0; edit < 3; ++edit) {
            const long length = bulk.editor().SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
            const auto at = static_cast<unsigned long>(random() % static_cast<unsigned long>(length + 1));
            const char* insert = edit == 1 ? "x\r\ny" : "\r\n";
            for (Document* d : {&bulk, &oneByOne})
                d->editor().SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, at, insert);
            if (length > 0 && edit == 2) {
                for (Document* d : {&bulk, &oneByOne})
                    d->editor().SendScintilla(QsciScintillaBase::SCI_DELETERANGE, at / 2, 1L);
            }
        }
        ASSERT_EQ(bulk.text(), oneByOne.text());
        ASSERT_EQ(bulk.lineStarts(), oneByOne.lineStarts());
    }
    EXPECT_GT(cut, 2000);
    EXPECT_GT(refused, 10);
}

TEST(InsertedText, EndsItsLinesWhereCrAndLfSayOnRandomInserts)
{
    std::mt19937 random(29);
    for (int trial = 0; trial < 300; ++trial) {
        std::string text = randomText(random);
        Document d(text);
        for (int insert = 0; insert < 20; ++insert) {
            // Pieces long and short, their breaks at either end too, put
            // anywhere: between a CR and its LF, inside a character.
            std::string piece = random() % 4 == 0 ? randomText(random) : std::string();
            for (int k = static_cast<int>(random() % 40); k > 0; --k)
                piece += "ab\r\n\r\n中x"[random() % 10];
            const std::size_t at = random() % (text.size() + 1);
            d.editor().SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, static_cast<unsigned long>(at), piece.c_str());
            text.insert(at, piece);
        }
        ASSERT_EQ(d.text(), text);
        std::vector<long> expected;
        for (const std::size_t start : lineStartsOf(text))
            expected.push_back(static_cast<long>(start));
        std::vector<long> starts = d.lineStarts();
        starts.pop_back();  // the line past the last
        ASSERT_EQ(starts, expected) << "trial " << trial;
    }
}

TEST(DeleteRanges, RefusesWhereItCannotCutInOnePass)
{
    const std::string text = "one\r\ntwo\r\nthree\r\n";
    const std::vector<Range> cases[] = {
        {{4, 1}},  // the LF of a CR LF
        {{5, 5}, {10, 3}},  // ranges that touch
        {{10, 3}, {5, 2}},  // out of order
        {{5, 0}},  // empty
        {{15, 9}},  // past the end
    };
    for (const auto& ranges : cases) {
        Document d(text);
        EXPECT_EQ(d.deleteRanges(ranges), 0);
        EXPECT_EQ(d.text(), text);
    }
    // Undo is recorded cut by cut; a view that wraps, hides a line or shows
    // notes under lines cannot follow many lines gone at once.
    const std::pair<unsigned int, unsigned long> settings[] = {
        {QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1},
        {QsciScintillaBase::SCI_SETWRAPMODE, QsciScintillaBase::SC_WRAP_WORD},
        {QsciScintillaBase::SCI_HIDELINES, 1},
        {QsciScintillaBase::SCI_ANNOTATIONSETVISIBLE, QsciScintillaBase::ANNOTATION_STANDARD},
    };
    for (const auto& [message, value] : settings) {
        Document refusing(text);
        refusing.editor().SendScintilla(message, value, 1L);
        EXPECT_EQ(refusing.deleteRanges({{5, 5}}), 0) << message;
        EXPECT_EQ(refusing.text(), text) << message;
    }
    Document d(text);
    EXPECT_EQ(d.deleteRanges({{0, 5}, {12, 3}}), 1);
    EXPECT_EQ(d.text(), "two\r\nth\r\n");
    EXPECT_EQ(d.editor().SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT), 3);
}
