#include "title.h"

namespace {

constexpr int kMaxTitleLength = 40;

QString& storedTitle()
{
    static QString title;
    return title;
}

}  // namespace

QString ShortTitleOf(const QString& fullName)
{
    QString title = fullName;
    do {
        const qsizetype blank = title.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            break;
        title.truncate(blank);
    } while (title.size() > kMaxTitleLength);
    // A single over-long word cannot be cut at a blank; keep the title within its limit anyway.
    if (title.size() > kMaxTitleLength)
        title.truncate(kMaxTitleLength);
    return title;
}

void SetApplicationTitle() { storedTitle() = ShortTitleOf(kProductName); }

QString ApplicationTitle() { return storedTitle(); }
