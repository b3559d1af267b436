// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The date|time stamp of a stored record, in the formats of the process
// locale (LC_TIME): the locale's date, "|", then hours, minutes and seconds
// joined by the locale's time separator, on a 12-hour clock with the AM/PM
// designator where the locale uses one.
#include <ctime>
#include <functional>
#include <string>

namespace verdalix::store {

struct StampFormat {
    std::string dateFormat = "%m/%d/%y";  // strftime pattern of the locale's date
    std::string timeSeparator = ":";
    bool twelveHour = false;
    bool hourLeadingZero = true;
    bool designatorFirst = false;
    std::string am = "AM";
    std::string pm = "PM";

    // Reads the current LC_TIME locale; call again when the locale changes.
    static StampFormat fromLocale();
    // Derives the time rules from a strftime time pattern such as
    // "%I:%M:%S %p" or "%H.%M.%S".
    static StampFormat fromPatterns(const std::string& datePattern, const std::string& timePattern,
                                    const std::string& am, const std::string& pm);

    std::string date(const std::tm& t) const;
    std::string time(const std::tm& t) const;
    // Reads the clock twice, date first, for each stamp.
    std::string stampNow() const;
    // The clock stampNow reads: the system's unless set (for tests).
    std::function<std::time_t()> clock;

private:
    // The texts of the last second each clock reading fell in; a pass of
    // many records formats each second once.
    struct Cached {
        std::time_t second = -1;
        std::string text;
    };
    mutable Cached date_, time_;
};

}  // namespace verdalix::store
