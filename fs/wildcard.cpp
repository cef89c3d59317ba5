#include "wildcard.h"

WildcardPattern::WildcardPattern(const QString& pattern)
    : folded_(pattern.toCaseFolded()), everything_(pattern == QStringLiteral("*.*"))
{
}

bool WildcardPattern::matches(const QString& name) const
{
    if (everything_)
        return true;
    const QString text = name.toCaseFolded();
    const QStringView pat(folded_);
    qsizetype p = 0, t = 0;
    qsizetype starP = -1, starT = 0;
    // "?" takes a whole character, both halves of a surrogate pair included.
    const auto width = [&](qsizetype at) {
        return at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate()
                   ? 2
                   : 1;
    };
    while (t < text.size()) {
        if (p < pat.size() && pat[p] == u'*') {
            starP = p++;
            starT = t;
        } else if (p < pat.size() && pat[p] == u'?') {
            ++p;
            t += width(t);
        } else if (p < pat.size() && pat[p] == text[t]) {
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
    while (p < pat.size() && pat[p] == u'*')
        ++p;
    return p == pat.size();
}
