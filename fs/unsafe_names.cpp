/*
 * Checks a name one UTF-16 unit at a time and stops at the first unit that is a control code, 127,
 * a C1 code, "?", or one of the listed Unicode characters.
 */
#include "folder_scan.h"

#include <algorithm>
#include <iterator>

namespace {

// The characters that Windows-1252 places at codes 128 to 159.
constexpr char16_t kWindows1252Upper[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x017D, 0x2018,
                                          0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
                                          0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};

bool refused(char16_t c)
{
    // The cheap range tests run first, and the table is searched linearly only when they all fail.
    return c < 32 || c == 127 || (c >= 0x80 && c <= 0x9F) || c == u'?' ||
           std::find(std::begin(kWindows1252Upper), std::end(kWindows1252Upper), c) !=
               std::end(kWindows1252Upper);
}

}  // namespace

bool HasUnsafeNameChars(const QString& name)
{
    return std::any_of(name.cbegin(), name.cend(), [](QChar c) { return refused(c.unicode()); });
}
