// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook_strings.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace verdalix::harvest {

namespace {

constexpr std::uint16_t kBof = 0x0809, kSst = 0x00FC, kContinue = 0x003C, kLabel = 0x0204, kString = 0x0207;
constexpr std::uint16_t kBiff8 = 0x0600;

std::uint16_t u16At(std::string_view s, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

struct Record {
    std::uint16_t id;
    std::string_view data;
};

// The records of a stream in order; none after one that runs past its end.
class Records {
public:
    explicit Records(std::string_view stream) : stream_(stream) {}

    std::optional<Record> peek() const
    {
        if (at_ + 4 > stream_.size())
            return std::nullopt;
        const std::size_t size = u16At(stream_, at_ + 2);
        if (at_ + 4 + size > stream_.size())
            return std::nullopt;
        return Record {u16At(stream_, at_), stream_.substr(at_ + 4, size)};
    }
    std::optional<Record> next()
    {
        std::optional<Record> r = peek();
        if (r)
            at_ += 4 + r->data.size();
        return r;
    }

private:
    std::string_view stream_;
    std::size_t at_ = 0;
};

// A record's data and the data of the CONTINUE records after it, read as
// one, where a string's characters split between two records go on after
// an option byte of their own (which says whether they are 8-bit or
// UTF-16).
class ContinuedData {
public:
    ContinuedData(Record first, Records& records)
    {
        pieces_.push_back(first.data);
        while (const std::optional<Record> r = records.peek()) {
            if (r->id != kContinue)
                break;
            pieces_.push_back(records.next()->data);
        }
    }

    // Nothing once the data has run out.
    std::optional<std::uint32_t> integer(int bytes)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            const std::optional<unsigned char> b = byte();
            if (!b)
                return std::nullopt;
            value |= static_cast<std::uint32_t>(*b) << (8 * i);
        }
        return value;
    }
    bool skip(std::uint64_t n)
    {
        while (n > 0) {
            if (!inPiece())
                return false;
            const std::size_t here = std::min<std::uint64_t>(n, pieces_[piece_].size() - at_);
            at_ += here;
            n -= here;
        }
        return true;
    }
    // `count` characters of a string, 8-bit (the first 256 code points) or
    // UTF-16, appended as UTF-16LE.
    bool characters(std::size_t count, bool wide, std::string& utf16)
    {
        while (count > 0) {
            if (at_ == pieces_[piece_].size()) {
                if (++piece_ == pieces_.size())
                    return false;
                at_ = 0;
                const std::optional<unsigned char> options = byte();
                if (!options)
                    return false;
                wide = (*options & 0x01) != 0;
            }
            const std::string_view piece = pieces_[piece_];
            const std::size_t width = wide ? 2 : 1;
            const std::size_t n = std::min(count, (piece.size() - at_) / width);
            if (n == 0)
                return false;  // half a UTF-16 unit before a record's end
            if (wide) {
                utf16.append(piece.substr(at_, 2 * n));
            } else {
                for (std::size_t i = 0; i < n; ++i)
                    utf16.append({piece[at_ + i], '\0'});
            }
            at_ += n * width;
            count -= n;
        }
        return true;
    }

private:
    bool inPiece()
    {
        while (piece_ < pieces_.size() && at_ == pieces_[piece_].size()) {
            if (piece_ + 1 == pieces_.size())
                return false;
            ++piece_;
            at_ = 0;
        }
        return piece_ < pieces_.size();
    }
    std::optional<unsigned char> byte()
    {
        if (!inPiece())
            return std::nullopt;
        return static_cast<unsigned char>(pieces_[piece_][at_++]);
    }
    std::vector<std::string_view> pieces_;
    std::size_t piece_ = 0;
    std::size_t at_ = 0;
};

// An XLUnicodeString or, in the shared strings, an
// XLUnicodeRichExtendedString (with formatting runs and East Asian
// phonetic data after its characters), as a line.
bool readString(ContinuedData& data, bool rich, std::string& out)
{
    const std::optional<std::uint32_t> count = data.integer(2);
    const std::optional<std::uint32_t> options = count ? data.integer(1) : std::nullopt;
    if (!options)
        return false;
    std::optional<std::uint32_t> runs = 0, phonetic = 0;
    if (rich && (*options & 0x08))
        runs = data.integer(2);
    if (rich && runs && (*options & 0x04))
        phonetic = data.integer(4);
    // A string cut short by damage is no string: none of it is read.
    const std::size_t before = out.size();
    if (!runs || !phonetic || !data.characters(*count, (*options & 0x01) != 0, out)) {
        out.resize(before);
        return false;
    }
    out.append({'\n', '\0'});
    return data.skip(std::uint64_t(*runs) * 4 + *phonetic);
}

void readSharedStrings(ContinuedData& data, std::string& out)
{
    const std::optional<std::uint32_t> total = data.integer(4);
    const std::optional<std::uint32_t> unique = total ? data.integer(4) : std::nullopt;
    if (!unique)
        return;
    for (std::uint32_t i = 0; i < *unique; ++i)
        if (!readString(data, true, out))
            return;
}

}  // namespace

bool isBiff8Workbook(std::string_view stream)
{
    Records records(stream);
    const std::optional<Record> bof = records.next();
    return bof && bof->id == kBof && bof->data.size() >= 2 && u16At(bof->data, 0) == kBiff8;
}

bool isEncryptedWorkbook(std::string_view stream)
{
    constexpr std::uint16_t kFilePass = 0x002F;
    Records records(stream);
    // FILEPASS follows BOF at the head of the workbook's globals.
    for (int i = 0; i < 16; ++i) {
        const std::optional<Record> r = records.next();
        if (!r)
            return false;
        if (r->id == kFilePass)
            return true;
    }
    return false;
}

WorkbookText workbookText(std::string_view stream, const ToUtf8& toUtf8)
{
    WorkbookText text;
    std::string out;  // UTF-16LE, converted at the end in one piece
    Records records(stream);
    while (const std::optional<Record> r = records.next()) {
        switch (r->id) {
        case kSst: {
            ContinuedData data(*r, records);
            readSharedStrings(data, out);
            break;
        }
        case kLabel:
        case kString: {
            // A LABEL's string follows its cell's row, column and format.
            const std::size_t header = r->id == kLabel ? 6 : 0;
            if (r->data.size() <= header)
                break;
            ContinuedData data(Record {r->id, r->data.substr(header)}, records);
            readString(data, false, out);
            break;
        }
        default:
            // Zero bytes between them: no text runs on into the next.
            text.otherRecords.append(r->data).append(4, '\0');
        }
    }
    text.strings = toUtf8(out, "UTF-16LE");
    return text;
}

}  // namespace verdalix::harvest
