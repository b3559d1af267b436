#include "store_pass.h"

#include <cstring>

#include "text/errors.h"
#include "text/primitives.h"

namespace verdalix::store {

std::string postOfficeOf(std::string_view line, text::CodePage cp)
{
    const void* at = line.empty() ? nullptr : ::memrchr(line.data(), '@', line.size());
    if (!at)
        return {};
    return text::lowerCase(line.substr(static_cast<std::size_t>(static_cast<const char*>(at) - line.data())), cp);
}

void storeLines(text::Pane& right, MailTable& table, std::string_view comment, const StampFormat& stamp,
                text::CodePage cp)
{
    const std::size_t n = right.count();
    if (n == 0)
        return;
    const int address = table.fieldIndex("address");
    const int other = table.fieldIndex("other");
    const int postOffice = table.fieldIndex("POSToffice");
    const int enabled = table.fieldIndex("enabled");
    const int datetime = table.fieldIndex("datetime");
    // The batch commits when an error unwinds the pass too.
    MailTable::WriteBatch batch(table);
    for (std::size_t i = 0; i < n; ++i) {
        const auto index = static_cast<long long>(i);
        const std::string s(right.read(index));
        std::string p = postOfficeOf(s, cp);
        if (table.findKey(s))
            continue;
        table.insert();
        table.setField(address, s);
        table.setField(other, std::string(comment));
        table.setField(postOffice, std::move(p));
        table.setField(enabled, std::string("1"));
        table.setField(datetime, stamp.stampNow());
        table.post();
        right.blank(index);
        batch.commitIfDue();
    }
    batch.commit();  // reports a commit that fails
    right.sweep();
}

MailTable::PostErrorHandler duplicateWarningRule(std::function<void()> showDuplicateWarning)
{
    return [warn = std::move(showDuplicateWarning)](MailTable&, const EDatabaseError& error, PostErrorAction&) {
        const auto* engine = dynamic_cast<const EDBEngineError*>(&error);
        if (engine && engine->errorCode() == kKeyViolation) {
            warn();
            throw EAbort();
        }
    };
}

}  // namespace verdalix::store
