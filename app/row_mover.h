#pragma once
// Moving a document up or down the list by dragging it with the mouse. Only row texts are
// exchanged: rows keep their identity, and a row's index never changes by a move.

#include <QPersistentModelIndex>
#include <QPoint>
#include <functional>

struct AppContext;
class QTreeWidget;
class QTreeWidgetItem;

class RowMover {
public:
    // Screen heights (pixels from the top of the screen) above and below which a move
    // scrolls the neighbouring row into view.
    static constexpr int kScrollUpBelow = 305;
    static constexpr int kScrollDownAbove = 364;

    RowMover(AppContext& ctx, QTreeWidget& list);

    // Mouse button pressed over the list, any button.
    void mouseDown();
    // A row was pressed (wire to the list's itemPressed, which follows the selection): shows
    // the drag pointer and takes the selected row as the one being moved.
    void itemClick();
    // Pointer moved over the list; `viewportPos` in the list viewport's coordinates.
    void mouseMove(QPoint viewportPos);
    // Mouse button released over the list.
    void mouseUp();

    bool dragActive() const { return dragActive_; }
    // The row carrying the document being moved; null when none, also once that row was
    // removed or the list cleared.
    QTreeWidgetItem* dragRow() const;

    // Where the pointer stands on the screen; QCursor::pos() unless a test sets it.
    void setScreenPosition(std::function<QPoint()> screenPosition);

private:
    QTreeWidgetItem* rowAt(const QPersistentModelIndex& index) const;
    QPersistentModelIndex indexOf(QTreeWidgetItem* row) const;

    AppContext& ctx_;
    QTreeWidget& list_;
    bool dragActive_ = false;
    // Persistent indexes follow their rows and turn invalid when the row goes away.
    QPersistentModelIndex dragRow_;
    QPersistentModelIndex hoverRow_;
    std::function<QPoint()> screenPosition_;
};
