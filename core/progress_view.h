#pragma once
// Where a long operation shows how far it got: a line of text and a value from 0 to 100.

#include <QString>

class ProgressView {
public:
    virtual ~ProgressView() = default;

    virtual QString progressText() const = 0;
    virtual void setProgressText(const QString& text) = 0;
    virtual int progressValue() const = 0;
    virtual void setProgressValue(int value) = 0;
};
