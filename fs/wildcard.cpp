#include "wildcard.h"

#include <cstring>

namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Greedy match with back-tracking to the last "*". `width(text, at)` is how many units the
// character at `at` takes, so that "?" takes a whole character.
template <typename Text, typename Pattern, typename Width>
bool wildcardMatch(const Text& text, qsizetype textSize, const Pattern& pat, qsizetype patSize,
                   Width width)
{
    qsizetype p = 0, t = 0;
    qsizetype starP = -1, starT = 0;
    while (t < textSize) {
        if (p < patSize && pat[p] == '*') {
            starP = p++;
            starT = t;
        } else if (p < patSize && pat[p] == '?') {
            ++p;
            t += width(t);
        } else if (p < patSize && pat[p] == text[t]) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            starT += width(starT);
            t = starT;
        } else {
            return false;
        }
    }
    while (p < patSize && pat[p] == '*')
        ++p;
    return p == patSize;
}

} // namespace

WildcardPattern::WildcardPattern(const QString& pattern)
    : folded_(pattern.toCaseFolded()), everything_(pattern == QStringLiteral("*.*"))
{
    bool ascii = true;
    for (QChar c : pattern)
        ascii = ascii && c.unicode() < 128;
    // Outside ASCII some letters fold onto ASCII ones (KELVIN SIGN onto "k"), so only a fully
    // ASCII pattern may be matched byte by byte.
    if (ascii)
        for (QChar c : pattern)
            asciiLower_ += asciiLower(char(c.unicode()));
}

bool WildcardPattern::matches(const QString& name) const
{
    if (everything_)
        return true;
    const QString text = name.toCaseFolded();
    return wildcardMatch(QStringView(text), text.size(), QStringView(folded_), folded_.size(),
                         [&](qsizetype at) {
                             return at + 1 < text.size() && text[at].isHighSurrogate() &&
                                            text[at + 1].isLowSurrogate()
                                        ? 2
                                        : 1;
                         });
}

int WildcardPattern::matchesAscii(const char* name) const
{
    qsizetype size = 0;
    for (; name[size]; ++size)
        if (static_cast<unsigned char>(name[size]) >= 128)
            return -1;
    if (everything_)
        return 1;
    if (asciiLower_.isEmpty() && !folded_.isEmpty())
        return -1;
    struct Lowered {
        const char* text;
        char operator[](qsizetype at) const { return asciiLower(text[at]); }
    };
    return wildcardMatch(Lowered{name}, size, asciiLower_, asciiLower_.size(),
                         [](qsizetype) { return 1; })
               ? 1
               : 0;
}
