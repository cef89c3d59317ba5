#pragma once
// A progress bar with a text line of its own (range 0 to 100). The text is shown as it is:
// "%" in a file name is never taken for a placeholder.

#include <QProgressBar>

class TextProgressBar : public QProgressBar {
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

private:
    QString text_;
};
