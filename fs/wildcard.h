#pragma once
// File-name wildcards as long names match them on Windows: letter case ignored, "*" any run,
// "?" one character, every other character literal ("[" included), and "*.*" every name, also
// names without a dot.

#include <QString>

class WildcardPattern {
public:
    explicit WildcardPattern(const QString& pattern);
    bool matches(const QString& name) const;

private:
    QString folded_;
    bool everything_;
};
