// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mail list's record: the table's name, the names of its fields, how a
// record's post office follows from its address, and the rule every post
// of a record follows when its address is stored already. Everything that
// names the table or a field names it through here.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db_errors.h"
#include "text/code_page.h"

namespace verdalix::store {

class MailTable;

inline constexpr const char* kMailListTable = "maillist";

// The fields every mail list file has (matched without regard to case), in
// the order a new file is made with; `address` is the key.
namespace field {
inline constexpr const char* kAddress = "address";
inline constexpr const char* kPostOffice = "PostOffice";
inline constexpr const char* kEnabled = "Enabled";
inline constexpr const char* kOther = "other";
inline constexpr const char* kDatetime = "datetime";
inline constexpr std::array<const char*, 5> kAll = {kAddress, kPostOffice, kEnabled, kOther, kDatetime};
}  // namespace field

// A field's value: nothing, or a text.
using FieldValue = std::optional<std::string>;
// One value per field, in the table's field order.
using Record = std::vector<FieldValue>;

// The statement a new mail list file's table is made with: each field of
// field::kAll in its order, every one of them text, the key not null.
std::string createMailListTableStatement();

// Where each field of field::kAll stands in a table's records, which may
// hold them in any order and others besides.
struct RecordFields {
    int address, postOffice, enabled, other, datetime;
};

// The fields of a stored record that a pass writes besides its address.
struct StoredFields {
    FieldValue other, postOffice, enabled, datetime;
};

// The list's records by address, whatever the table's view: how the
// history reads and removes the records of a pass it undoes.
class StoredRecords {
public:
    virtual ~StoredRecords() = default;
    virtual std::optional<StoredFields> read(std::string_view address) = 0;
    virtual void remove(std::string_view address) = 0;
};

// The line's post office: from its last "@" to its end, lower-cased; empty
// when it holds no "@".
std::string postOfficeOf(std::string_view line, text::CodePage cp);

enum class PostErrorAction { Fail, Abort, Retry };
using PostErrorHandler = std::function<void(MailTable&, const EDatabaseError&, PostErrorAction&)>;

// The post-error rule of every post of the table: a key violation calls
// showDuplicateWarning and ends in the silent abort; any other error is
// left to fail.
PostErrorHandler duplicateWarningRule(std::function<void()> showDuplicateWarning);

}  // namespace verdalix::store
