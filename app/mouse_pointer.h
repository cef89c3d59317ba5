#pragma once
// The window-wide mouse pointer: 0 default arrow, 1 arrow, 11 hourglass (the busy mark of
// the folder scan and the conversion run), 99 the custom image loaded at start-up.
//
// The hourglass is the program's busy mark (core/busy_state.h): a long operation holds a
// BusyHold while it works, and the pointer stays the hourglass until the last hold ends,
// whoever sets another value meanwhile.

#include "busy_state.h"

#include <QCursor>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class MousePointer : public BusyState {
public:
    static constexpr int Default = 0;
    static constexpr int Arrow = 1;
    static constexpr int Hourglass = 11;
    static constexpr int Custom = 99;

    explicit MousePointer(QWidget* window = nullptr) : window_(window) {}
    MousePointer(const MousePointer&) = delete;
    MousePointer& operator=(const MousePointer&) = delete;

    int value() const { return value_; }
    bool busy() const override { return holds_ > 0 || value_ == Hourglass; }
    void showBusy() override { set(Hourglass); }
    void showIdle() override { set(Default); }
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

    using BusyHold = ::BusyHold;

protected:
    void beginHold() override
    {
        ++holds_;
        set(Hourglass);
    }
    void endHold() override
    {
        if (--holds_ == 0)
            set(Default);
    }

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
            std::optional<QCursor> own;  // none: the control shows its parent's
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
