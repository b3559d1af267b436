// SPDX-License-Identifier: GPL-3.0-or-later
#include "compound_reader.h"

#include <algorithm>
#include <charconv>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "compressed_rtf.h"
#include "harvest_errors.h"
#include "office_text.h"
#include "outlook_properties.h"
#include "part_reader.h"
#include "workbook_strings.h"

namespace verdalix::harvest {

namespace {

using namespace std::string_view_literals;

// An Outlook property's stream: "__substg1.0_" then its tag and type in
// hexadecimal, and "-N" for the Nth value of a multi-valued one.
constexpr std::string_view kProperty = "__substg1.0_"sv;

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using Owned = std::unique_ptr<T, Unref>;

// What an Outlook property's stream holds, by its name.
enum class Holds { Utf16, EightBit, Rtf, File, Bytes, Nothing };

Holds propertyHolds(std::string_view name)
{
    name.remove_prefix(kProperty.size());
    if (name.size() < 8)
        return Holds::Bytes;
    const std::string_view tag = name.substr(0, 4), type = name.substr(4, 4);
    const bool oneOfMany = name.size() > 8 && name[8] == '-';
    if (std::uint32_t number = 0;
        std::from_chars(tag.data(), tag.data() + tag.size(), number, 16).ec == std::errc() && holdsNoMailbox(number))
        return Holds::Nothing;
    if (type == "001F"sv || (type == "101F"sv && oneOfMany))
        return Holds::Utf16;
    if (type == "001E"sv || (type == "101E"sv && oneOfMany))
        return Holds::EightBit;
    if (type == "101F"sv || type == "101E"sv)
        return Holds::Nothing;  // the lengths of the values
    if (type == "0102"sv && tag == "1009"sv)
        return Holds::Rtf;
    // An attachment's bytes, the HTML body
    if (type == "0102"sv && (tag == "3701"sv || tag == "1013"sv))
        return Holds::File;
    return Holds::Bytes;
}

// Streams of fixed-size values and names of properties: no text.
bool holdsNoText(std::string_view name)
{
    return name == "__properties_version1.0"sv || name == "__nameid_version1.0"sv;
}

class CompoundFile {
public:
    CompoundFile(std::string_view bytes, PartReader& reader, const std::string& where, int depth)
        : fileSize_(bytes.size()), reader_(reader), where_(where), depth_(depth),
          // Every stream has a directory entry of 128 bytes in the file.
          mostStreams_(bytes.size() / 128 + 1)
    {
    }

    void read(GsfInfile* root)
    {
        // Office 2007's encrypted package, and PowerPoint's encrypted
        // presentation.
        for (const char* marker : {"EncryptedPackage", "EncryptedSummary"})
            if (Owned<GsfInput> found {gsf_infile_child_by_name(root, marker)})
                throw Skip("encrypted");
        wordDocument(root);
        struct Folder {
            GsfInfile* infile;
            std::string path;
        };
        std::vector<Owned<GsfInput>> held;  // the folders below root
        std::vector<Folder> folders {{root, ""}};
        while (!folders.empty()) {
            const Folder folder = folders.back();
            folders.pop_back();
            const int n = gsf_infile_num_children(folder.infile);
            // Children in reverse onto the stack: read in the file's order.
            std::vector<Folder> below;
            for (int i = 0; i < n; ++i) {
                if (++streams_ > mostStreams_) {
                    reader_.skipped(where_, "damaged: more streams than the file can hold; the rest is not read");
                    return;
                }
                const char* raw = gsf_infile_name_by_index(folder.infile, i);
                const std::string name = raw ? raw : "?";
                if (holdsNoText(name))
                    continue;
                Owned<GsfInput> child {gsf_infile_child_by_index(folder.infile, i)};
                if (!child) {
                    ++unreadable_;
                    continue;
                }
                const std::string path = folder.path.empty() ? name : folder.path + "/" + name;
                if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
                    below.push_back({GSF_INFILE(child.get()), path});
                    held.push_back(std::move(child));
                    continue;
                }
                stream(child.get(), name, where_ + ":" + path);
            }
            folders.insert(folders.end(), below.rbegin(), below.rend());
        }
        if (unreadable_ > 0)
            reader_.skipped(where_, "damaged: " + std::to_string(unreadable_) + " of its streams cannot be read");
    }

private:
    // A stream's bytes; nothing when it is empty or cannot be read (told).
    std::optional<std::string> bytesOf(GsfInput* input, const std::string& where)
    {
        const gsf_off_t size = gsf_input_size(input);
        if (size <= 0)
            return std::nullopt;
        // Streams share no sectors in a sound file, so together they are
        // never larger than it; one that is, is damaged.
        if (static_cast<std::uint64_t>(size) > fileSize_) {
            reader_.skipped(where, "damaged: larger than the file");
            return std::nullopt;
        }
        reader_.unpacked(static_cast<std::uint64_t>(size));
        std::string data(static_cast<std::size_t>(size), '\0');
        if (!gsf_input_read(input, data.size(), reinterpret_cast<guint8*>(data.data()))) {
            ++unreadable_;
            return std::nullopt;
        }
        return data;
    }

    // A Word document's text, by its piece table: its two streams are then
    // read no further.
    void wordDocument(GsfInfile* root)
    {
        Owned<GsfInput> main {gsf_infile_child_by_name(root, "WordDocument")};
        if (!main)
            return;
        const std::optional<std::string> doc = bytesOf(main.get(), where_ + ":WordDocument");
        if (!doc)
            return;
        if (isEncryptedWordDocument(*doc))
            throw Skip("encrypted");
        const std::optional<std::string> tableName = wordTableStreamName(*doc);
        if (!tableName)
            return;
        Owned<GsfInput> tableStream {gsf_infile_child_by_name(root, tableName->c_str())};
        const std::optional<std::string> table =
            tableStream ? bytesOf(tableStream.get(), where_ + ":" + *tableName) : std::nullopt;
        const auto toUtf8 = [this](std::string_view b, const std::string& e) { return reader_.toUtf8(b, e); };
        const std::optional<std::string> text = table ? wordDocumentText(*doc, *table, toUtf8) : std::nullopt;
        if (!text)
            return;
        reader_.text(*text, where_ + ":WordDocument");
        readAlready_ = {"WordDocument", *tableName};
    }

    void stream(GsfInput* input, const std::string& name, const std::string& where)
    {
        if (std::find(readAlready_.begin(), readAlready_.end(), name) != readAlready_.end())
            return;
        const std::optional<std::string> bytes = bytesOf(input, where);
        if (!bytes)
            return;
        const std::string& data = *bytes;
        // An encrypted workbook is the whole file's skip.
        if (name == "Workbook"sv && isBiff8Workbook(data) && isEncryptedWorkbook(data))
            throw Skip("encrypted");
        const auto toUtf8 = [this](std::string_view b, const std::string& e) { return reader_.toUtf8(b, e); };
        try {
            if (name == "PowerPoint Document"sv) {
                if (const std::optional<std::string> text = presentationText(data, toUtf8)) {
                    reader_.text(*text, where);
                    return;
                }
            }
            // An Excel workbook's strings stand side by side, told apart
            // only by their lengths.
            if (name == "Workbook"sv && isBiff8Workbook(data)) {
                const WorkbookText workbook = workbookText(data, toUtf8);
                reader_.text(workbook.strings, where);
                reader_.readPart(workbook.otherRecords, where, depth_ + 1);
                return;
            }
            if (!name.starts_with(kProperty)) {
                reader_.readPart(data, where, depth_ + 1);
                return;
            }
            switch (propertyHolds(name)) {
            case Holds::Utf16:
                reader_.text(reader_.toUtf8(data, "UTF-16LE"), where);
                break;
            case Holds::Rtf:
                reader_.text(uncompressedRtf(data, 64 * data.size() + 4096), where);
                break;
            case Holds::EightBit:
            case Holds::File:
            case Holds::Bytes:
                reader_.readPart(data, where, depth_ + 1);
                break;
            case Holds::Nothing:
                break;
            }
        } catch (const Skip& skip) {
            reader_.skipped(where, skip.what());
        }
    }

    std::uint64_t fileSize_;
    PartReader& reader_;
    const std::string& where_;
    int depth_;
    std::size_t mostStreams_;
    std::size_t streams_ = 0;
    std::size_t unreadable_ = 0;
    std::vector<std::string> readAlready_;  // streams read with another
};

// libgsf tells of damage on standard error; here a skip tells it instead.
void quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

void readCompoundFile(std::string_view bytes, PartReader& reader, const std::string& where, int depth)
{
    static std::once_flag initialized;
    std::call_once(initialized, [] {
        gsf_init();
        for (const char* domain : {"libgsf:msole", "libgsf", static_cast<const char*>(nullptr)})
            g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL), quiet, nullptr);
    });
    Owned<GsfInput> input {gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                                static_cast<gsf_off_t>(bytes.size()), FALSE)};
    GError* error = nullptr;
    Owned<GsfInfile> file {input ? gsf_infile_msole_new(input.get(), &error) : nullptr};
    if (!file) {
        const std::string why = error && error->message ? error->message : "unreadable";
        if (error)
            g_error_free(error);
        throw NotCompound("a damaged compound file, read as text runs instead: " + why);
    }
    CompoundFile(bytes, reader, where, depth).read(file.get());
}

}  // namespace verdalix::harvest
