#pragma once
// The window-wide mouse pointer: 0 default arrow, 1 arrow, 11 hourglass (the busy mark of
// the folder scan and the conversion run), 99 the custom image loaded at start-up.

#include <QCursor>
#include <QPointer>
#include <QWidget>

class MousePointer {
public:
    static constexpr int Default = 0;
    static constexpr int Arrow = 1;
    static constexpr int Hourglass = 11;
    static constexpr int Custom = 99;

    explicit MousePointer(QWidget* window = nullptr) : window_(window) {}

    int value() const { return value_; }
    bool busy() const { return value_ == Hourglass; }
    void set(int value)
    {
        value_ = value;
        if (!window_)
            return;
        switch (value) {
        case Hourglass:
            window_->setCursor(Qt::WaitCursor);
            break;
        case Custom:
            if (hasCustom_)
                window_->setCursor(custom_);
            else
                window_->unsetCursor();
            break;
        default:
            window_->unsetCursor();
        }
    }
    void setCustomImage(const QCursor& cursor)
    {
        custom_ = cursor;
        hasCustom_ = true;
    }
    bool hasCustomImage() const { return hasCustom_; }

private:
    QPointer<QWidget> window_;
    int value_ = Default;
    QCursor custom_;
    bool hasCustom_ = false;
};
