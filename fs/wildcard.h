#pragma once
// File-name wildcards as long names match them on Windows: letter case ignored, "*" any run,
// "?" one character, every other character literal ("[" included), and "*.*" every name, also
// names without a dot.

#include <QByteArray>
#include <QString>

class WildcardPattern {
public:
    explicit WildcardPattern(const QString& pattern);
    bool matches(const QString& name) const;
    // The same answer straight from a name's bytes when both are plain ASCII, which spares the
    // decoding of the many names that do not match; -1 when the name is not plain ASCII or the
    // pattern is not, and the name must be decoded first.
    int matchesAscii(const char* name) const;

private:
    QByteArray folded_;  // the case-folded pattern as UTF-8, in fnmatch's form
    QByteArray ascii_;   // the pattern in fnmatch's form; empty unless it is plain ASCII
    bool everything_;
};
