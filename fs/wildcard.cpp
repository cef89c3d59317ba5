#include "wildcard.h"

#include <fnmatch.h>
#include <locale.h>
#include <clocale>

namespace {

// The pattern as fnmatch reads it: only "*" and "?" stay wildcards; "[" and "\" are escaped,
// since a file-name pattern has no character sets and no escapes.
QByteArray fnmatchForm(const QByteArray& pattern)
{
    QByteArray out;
    out.reserve(pattern.size());
    for (const char c : pattern) {
        if (c == '[' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// fnmatch under a fixed locale, whatever the process's locale is: the C locale compares
// bytes (plain ASCII, case by ASCII rules), the UTF-8 one makes "?" take a whole character.
bool fnmatchIn(locale_t locale, const char* pattern, const char* name, int flags)
{
    const locale_t previous = ::uselocale(locale);
    const bool matched = ::fnmatch(pattern, name, flags) == 0;
    ::uselocale(previous);
    return matched;
}

locale_t cLocale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

locale_t utf8Locale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(nullptr));
    return locale;
}

bool isAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 128)
            return false;
    return true;
}

}  // namespace

WildcardPattern::WildcardPattern(const QString& pattern)
    : folded_(fnmatchForm(pattern.toCaseFolded().toUtf8())),
      everything_(pattern == QStringLiteral("*.*"))
{
    // Outside ASCII some letters fold onto ASCII ones (KELVIN SIGN onto "k"), so only a fully
    // ASCII pattern may be matched byte by byte.
    if (isAscii(pattern))
        ascii_ = fnmatchForm(pattern.toLatin1());
}

bool WildcardPattern::matches(const QString& name) const
{
    if (everything_)
        return true;
    // fnmatch's own case folding (towlower) is not Unicode's: both sides are folded by Qt
    // instead, and fnmatch only matches.
    return fnmatchIn(utf8Locale(), folded_.constData(), name.toCaseFolded().toUtf8().constData(),
                     0);
}

int WildcardPattern::matchesAscii(const char* name) const
{
    for (const char* c = name; *c; ++c)
        if (static_cast<unsigned char>(*c) >= 128)
            return -1;
    if (everything_)
        return 1;
    if (ascii_.isEmpty() && !folded_.isEmpty())
        return -1;
    return fnmatchIn(cLocale(), ascii_.constData(), name, FNM_CASEFOLD) ? 1 : 0;
}
