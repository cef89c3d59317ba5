#pragma once
// The window-wide mouse pointer: 0 default arrow, 1 arrow, 11 hourglass (the busy mark of
// the folder scan and the conversion run), 99 the custom image loaded at start-up.
//
// Being busy is a state of its own: a long operation holds a BusyHold while it works, and the
// pointer stays the hourglass until the last hold ends, whoever sets another value meanwhile.
// A scan that ends in the middle of a run therefore leaves the run's mark in place.

#include <QCursor>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class MousePointer {
public:
    static constexpr int Default = 0;
    static constexpr int Arrow = 1;
    static constexpr int Hourglass = 11;
    static constexpr int Custom = 99;

    explicit MousePointer(QWidget* window = nullptr) : window_(window) {}
    MousePointer(const MousePointer&) = delete;
    MousePointer& operator=(const MousePointer&) = delete;

    int value() const { return value_; }
    bool busy() const { return holds_ > 0 || value_ == Hourglass; }
    void set(int value)
    {
        if (holds_ > 0 && value != Hourglass)
            return;
        value_ = value;
        if (!window_)
            return;
        if (value == Hourglass) {
            window_->setCursor(Qt::WaitCursor);
            controls_.cover(window_);
            return;
        }
        controls_.uncover();
        if (value == Custom && hasCustom_)
            window_->setCursor(custom_);
        else
            window_->unsetCursor();
    }
    void setCustomImage(const QCursor& cursor)
    {
        custom_ = cursor;
        hasCustom_ = true;
    }
    bool hasCustomImage() const { return hasCustom_; }

    // Busy from construction to destruction: the hourglass, which no other value replaces
    // until every hold has ended; the last one to end leaves the default pointer.
    class BusyHold {
    public:
        explicit BusyHold(MousePointer& pointer) : pointer_(pointer)
        {
            ++pointer_.holds_;
            pointer_.set(Hourglass);
        }
        ~BusyHold()
        {
            if (--pointer_.holds_ == 0)
                pointer_.set(Default);
        }
        BusyHold(const BusyHold&) = delete;
        BusyHold& operator=(const BusyHold&) = delete;

    private:
        MousePointer& pointer_;
    };

private:
    // The hourglass on the controls of the window. A control with a pointer of its own (the
    // text box's I-beam, the list's drag image) would show that one over the hourglass of the
    // window, so each control gets the hourglass itself while busy and its own pointer back
    // afterwards: the one it had, or the one it chose meanwhile. Dialogs of the window are
    // windows of their own and keep their pointers.
    class Controls : public QObject {
    public:
        void cover(QWidget* window)
        {
            for (QObject* child : window->children()) {
                if (!child->isWidgetType())
                    continue;
                auto* control = static_cast<QWidget*>(child);
                if (control->isWindow())
                    continue;
                if (!find(control)) {
                    covered_.push_back({control, ownCursor(control)});
                    control->installEventFilter(this);
                    showHourglass(control);
                }
                cover(control);
            }
        }
        void uncover()
        {
            const std::vector<Covered> covered = std::move(covered_);
            covered_.clear();
            for (const Covered& c : covered) {
                if (!c.control)
                    continue;
                c.control->removeEventFilter(this);
                if (c.own)
                    c.control->setCursor(*c.own);
                else
                    c.control->unsetCursor();
            }
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::CursorChange && !applying_) {
                if (Covered* c = find(static_cast<QWidget*>(watched))) {
                    c->own = ownCursor(c->control);
                    showHourglass(c->control);
                }
            }
            return false;
        }

    private:
        struct Covered {
            QPointer<QWidget> control;
            std::optional<QCursor> own; // none: the control shows its parent's
        };

        static std::optional<QCursor> ownCursor(const QWidget* control)
        {
            if (!control->testAttribute(Qt::WA_SetCursor))
                return std::nullopt;
            return control->cursor();
        }
        void showHourglass(QWidget* control)
        {
            applying_ = true;
            control->setCursor(Qt::WaitCursor);
            applying_ = false;
        }
        Covered* find(const QWidget* control)
        {
            for (Covered& c : covered_)
                if (c.control == control)
                    return &c;
            return nullptr;
        }

        std::vector<Covered> covered_;
        bool applying_ = false;
    };

    QPointer<QWidget> window_;
    int value_ = Default;
    int holds_ = 0;
    QCursor custom_;
    bool hasCustom_ = false;
    Controls controls_;
};
