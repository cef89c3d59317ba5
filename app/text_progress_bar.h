#pragma once
// A progress bar with a text line of its own (range 0 to 100). The text is shown as it is:
// "%" in a file name is never taken for a placeholder. It is the window's progress view.

#include "progress_view.h"

#include <QProgressBar>

class TextProgressBar : public QProgressBar, public ProgressView {
    Q_OBJECT
public:
    explicit TextProgressBar(QWidget* parent = nullptr) : QProgressBar(parent)
    {
        setRange(0, 100);
        setTextVisible(true);
        setAlignment(Qt::AlignCenter);
    }
    QString text() const override { return text_; }
    void setText(const QString& text)
    {
        text_ = text;
        QString escaped = text;
        escaped.replace(QLatin1Char('%'), QLatin1String("%%"));
        setFormat(escaped);
    }

    QString progressText() const override { return text_; }
    void setProgressText(const QString& text) override { setText(text); }
    int progressValue() const override { return value(); }
    void setProgressValue(int value) override { setValue(value); }

private:
    QString text_;
};
