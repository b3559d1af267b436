// SPDX-License-Identifier: GPL-3.0-or-later
#include "date_time_stamp.h"

#include <langinfo.h>

#include <cstdio>

namespace verdalix::store {

namespace {

// Expands the composite conversions into their parts.
std::string expandTimePattern(const std::string& pattern, int depth = 0)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A "%" that ends the pattern starts no conversion and is copied as it stands.
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        char c = pattern[++i];
        // Modifiers and flags are dropped, so "%OH" becomes "%H" and later searches need only look
        // for two-character conversions.
        while ((c == 'E' || c == 'O' || c == '-' || c == '_' || c == '0') && i + 1 < pattern.size())
            c = pattern[++i];
        if (c == 'T')
            out += "%H:%M:%S";
        else if (c == 'R')
            out += "%H:%M";
        else if (c == 'r' && depth < 2)
            out += expandTimePattern(nl_langinfo(T_FMT_AMPM), depth + 1);
        else if (c == 'X' && depth < 2)
            out += expandTimePattern(nl_langinfo(T_FMT), depth + 1);
        else
            out += std::string("%") + c;
    }
    return out;
}

// The one text that joins hours to minutes and minutes to seconds in the
// pattern; ":" when the pattern has none or joins them differently, as
// "%H时%M分%S秒" does.
std::string singleSeparator(const std::string& t, std::size_t hour)
{
    if (hour == std::string::npos)
        return ":";
    const std::size_t minute = t.find("%M", hour + 2);
    // Nothing between hours and minutes, as in "%H%M", also falls back to ":".
    if (minute == std::string::npos || minute == hour + 2)
        return ":";
    const std::string hourToMinute = t.substr(hour + 2, minute - hour - 2);
    const std::size_t second = t.find("%S", minute + 2);
    if (second == std::string::npos)
        return hourToMinute.find('%') == std::string::npos ? hourToMinute : ":";
    const std::string minuteToSecond = t.substr(minute + 2, second - minute - 2);
    // For "%H.%M.%S" both gaps are "." and that is returned. A "%" in the gap means another
    // conversion stands between the two.
    if (hourToMinute != minuteToSecond || hourToMinute.find('%') != std::string::npos)
        return ":";
    return hourToMinute;
}

}  // namespace

StampFormat StampFormat::fromPatterns(const std::string& datePattern, const std::string& timePattern,
                                      const std::string& am, const std::string& pm)
{
    StampFormat f;
    f.dateFormat = datePattern.empty() ? "%x" : datePattern;
    f.am = am;
    f.pm = pm;
    const std::string t = expandTimePattern(timePattern);
    std::size_t hour = std::string::npos, designator = std::string::npos;
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != '%')
            continue;
        const char c = t[i + 1];
        // Only the first hour conversion counts; it settles both the clock and the leading zero.
        if (hour == std::string::npos && (c == 'H' || c == 'k' || c == 'I' || c == 'l')) {
            hour = i;
            f.twelveHour = c == 'I' || c == 'l';
            f.hourLeadingZero = c == 'H' || c == 'I';
        }
        if (designator == std::string::npos && (c == 'p' || c == 'P'))
            designator = i;
        // Steps over the conversion's letter, so in "%%H" the second "%" is not taken for the
        // start of "%H".
        ++i;
    }
    f.timeSeparator = singleSeparator(t, hour);
    // In "%p %I:%M:%S" the designator is at 0 and the hour at 3, so the designator goes first.
    f.designatorFirst = designator != std::string::npos && hour != std::string::npos && designator < hour;
    if (f.twelveHour && f.am.empty() && f.pm.empty())
        f.twelveHour = false;  // a 12-hour clock without designators would be ambiguous
    return f;
}

StampFormat StampFormat::fromLocale()
{
    return fromPatterns(nl_langinfo(D_FMT), nl_langinfo(T_FMT), nl_langinfo(AM_STR), nl_langinfo(PM_STR));
}

std::string StampFormat::date(const std::tm& t) const
{
    char buf[256];
    // strftime returns 0 when the text does not fit the buffer, which makes the date empty.
    const std::size_t n = std::strftime(buf, sizeof buf, dateFormat.c_str(), &t);
    return std::string(buf, n);
}

std::string StampFormat::time(const std::tm& t) const
{
    int hour = t.tm_hour;
    if (twelveHour) {
        // Hour 0 and hour 12 both show as 12, and 13 shows as 1; the designator below is chosen
        // from the unchanged t.tm_hour.
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, hourLeadingZero ? "%02d" : "%d", hour);
    char mmss[8];
    std::string out = buf + timeSeparator;
    std::snprintf(mmss, sizeof mmss, "%02d", t.tm_min);
    out += mmss + timeSeparator;
    std::snprintf(mmss, sizeof mmss, "%02d", t.tm_sec);
    out += mmss;
    if (twelveHour) {
        const std::string& designator = t.tm_hour < 12 ? am : pm;
        out = designatorFirst ? designator + " " + out : out + " " + designator;
    }
    return out;
}

std::string StampFormat::stampNow() const
{
    const std::time_t dateClock = clock ? clock() : std::time(nullptr);
    // The cache is keyed by the second alone, so a format field changed after a stamp shows only
    // once the second changes. It is written from a const method without a lock, so threads must
    // not share one object unguarded.
    if (dateClock != date_.second) {
        std::tm d {};
        localtime_r(&dateClock, &d);
        date_ = {dateClock, date(d)};
    }
    // Date and time have a cache each because the two readings may fall in different seconds.
    const std::time_t timeClock = clock ? clock() : std::time(nullptr);
    if (timeClock != time_.second) {
        std::tm t {};
        localtime_r(&timeClock, &t);
        time_ = {timeClock, time(t)};
    }
    return date_.text + "|" + time_.text;
}

}  // namespace verdalix::store
