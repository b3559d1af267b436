// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in editor's documents and their memory: room that is never
// zeroed, buffers that double, and pages made present on another thread
// while a loader fills them. A document holds what it was given whatever
// room it was made with, and one freed while its pages are made present
// goes cleanly.
#include <gtest/gtest.h>

#include <Qsci/qsciscintillabase.h>

#include <ILoader.h>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace {

constexpr std::size_t MB = std::size_t(1) << 20;

// Random bytes with CR LF, lone CR and lone LF among them.
std::string randomText(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string text(size, '\0');
    for (std::size_t at = 0; at < size; at += 4) {
        const auto r = static_cast<std::uint32_t>(rng());
        std::memcpy(text.data() + at, &r, std::min<std::size_t>(4, size - at));
    }
    for (std::size_t at = rng() % 64; at + 1 < size; at += 1 + rng() % 120) {
        switch (rng() % 4) {
        case 0:
            text[at] = '\r';
            break;
        case 1:
            text[at] = '\n';
            break;
        default:
            text[at] = '\r';
            text[at + 1] = '\n';
        }
    }
    return text;
}

ILoader* newLoader(QsciScintillaBase& editor, std::size_t room)
{
    return reinterpret_cast<ILoader*>(editor.SendScintilla(QsciScintillaBase::SCI_CREATELOADER,
                                                           static_cast<unsigned long>(room),
                                                           QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE));
}

std::string textOf(QsciScintillaBase& editor)
{
    const long length = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const auto* bytes =
        static_cast<const char*>(editor.SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return std::string(bytes, static_cast<std::size_t>(length));
}

long linesOf(const std::string& text)
{
    long lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++lines;
    }
    return lines;
}

}  // namespace

// Room under, over and far over the text (its pages made present ahead of
// the fill, a bounded way beyond it), in pieces of many sizes; then edits
// that grow the document past its room.
TEST(NewDocument, HoldsWhatItsLoaderWasGivenWhateverItsRoom)
{
    struct Case {
        std::size_t room;
        std::size_t text;
    } cases[] = {{0, 3 * MB}, {9 * MB, 20 * MB}, {24 * MB, 24 * MB}, {200 * MB, 12 * MB}, {10 * MB, 10 * MB + 1}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        QsciScintillaBase editor;
        const std::string text = randomText(c.text, seed++);
        ILoader* loader = newLoader(editor, c.room);
        ASSERT_NE(loader, nullptr);
        std::mt19937 rng(seed);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t piece = std::min(text.size() - at, std::size_t(1) + rng() % (4 * MB));
            ASSERT_EQ(loader->AddData(text.data() + at, static_cast<Sci_Position>(piece)),
                      QsciScintillaBase::SC_STATUS_OK);
            at += piece;
        }
        void* document = loader->ConvertToDocument();
        editor.SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0UL, document);
        editor.SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, document);
        ASSERT_EQ(textOf(editor), text) << c.room << " " << c.text;
        EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT), linesOf(text));

        // Past its room, at both ends and in the middle.
        editor.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
        const std::string more = randomText(2 * MB, seed++);
        std::string expected = text;
        for (const std::size_t at : {expected.size(), std::size_t(0), expected.size() / 2}) {
            editor.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, static_cast<unsigned long>(at), more.c_str());
            expected.insert(at, more.c_str());  // up to its first NUL, as the message takes it
        }
        ASSERT_EQ(textOf(editor), expected);
        EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT), linesOf(expected));
    }
}

// A loader let go of, or a document freed, while its pages are still being
// made present: the prefault stops first, and nothing else is touched.
TEST(NewDocument, GoesCleanlyWhileItsPagesAreMadePresent)
{
    QsciScintillaBase editor;
    const std::string piece = randomText(MB, 7);
    for (int round = 0; round < 8; ++round) {
        ILoader* loader = newLoader(editor, 96 * MB);
        ASSERT_NE(loader, nullptr);
        for (int k = 0; k < round % 4; ++k)
            ASSERT_EQ(loader->AddData(piece.data(), static_cast<Sci_Position>(piece.size())),
                      QsciScintillaBase::SC_STATUS_OK);
        if (round % 2) {
            loader->Release();
            continue;
        }
        void* document = loader->ConvertToDocument();
        editor.SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0UL, document);
        editor.SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, document);
        EXPECT_EQ(textOf(editor).size(), piece.size() * static_cast<std::size_t>(round % 4));
        editor.SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0UL,
                             static_cast<void*>(nullptr));  // the document goes
    }
}
