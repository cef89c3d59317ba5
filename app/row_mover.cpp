/*
 * Lets the user reorder the list's documents by dragging. mouseDown arms a drag, and itemClick
 * shows the drag pointer and records the pressed row. Each mouseMove while armed swaps the
 * column-0 texts of that row and the row under the pointer, then records the new row, so the
 * dragged text walks one row at a time. mouseUp disarms the drag. Rows are held as persistent
 * indexes, so a removed row reads as null instead of a dangling pointer.
 */
#include "row_mover.h"

#include "app_context.h"
#include "paths.h"

#include <QCursor>
#include <QPixmap>
#include <QTreeWidget>

RowMover::RowMover(AppContext& ctx, QTreeWidget& list)
    : ctx_(ctx), list_(list), screenPosition_([] { return QCursor::pos(); })
{}

void RowMover::setScreenPosition(std::function<QPoint()> screenPosition)
{
    screenPosition_ = std::move(screenPosition);
}

QTreeWidgetItem* RowMover::rowAt(const QPersistentModelIndex& index) const
{
    // A removed row leaves an invalid index, which reads here as null.
    return index.isValid() ? list_.topLevelItem(index.row()) : nullptr;
}

QPersistentModelIndex RowMover::indexOf(QTreeWidgetItem* row) const
{
    // A null row, or one that is not at top level, gives an invalid index.
    const int index = row ? list_.indexOfTopLevelItem(row) : -1;
    return index < 0 ? QPersistentModelIndex()
                     : QPersistentModelIndex(list_.model()->index(index, 0));
}

QTreeWidgetItem* RowMover::dragRow() const { return rowAt(dragRow_); }

void RowMover::mouseDown() { dragActive_ = true; }

void RowMover::itemClick()
{
    const QPixmap image(ctx_.programFolder + kPathSeparator + QStringLiteral("drag.ico"));
    // Without the shipped image the closed hand still tells that a row is held.
    list_.viewport()->setCursor(image.isNull() ? QCursor(Qt::ClosedHandCursor) : QCursor(image));
    // The list never starts a data drag of its own; moving is done here.
    list_.setDragEnabled(false);
    // The clicked row: with several selected, the one the press made current.
    QTreeWidgetItem* clicked = list_.currentItem();
    // If no selected row is current, the first selected row is used; with nothing selected there
    // is no drag row.
    if (!clicked || !clicked->isSelected()) {
        const QList<QTreeWidgetItem*> selected = list_.selectedItems();
        clicked = selected.isEmpty() ? nullptr : selected.first();
    }
    dragRow_ = indexOf(clicked);
}

void RowMover::mouseMove(QPoint viewportPos)
{
    if (!ctx_.pointer.busy())
        ctx_.pointer.set(MousePointer::Default);
    if (!dragActive_)
        return;

    hoverRow_ = indexOf(list_.itemAt(viewportPos));
    QTreeWidgetItem* hover = rowAt(hoverRow_);
    QTreeWidgetItem* drag = rowAt(dragRow_);
    // Equal texts are left alone: a swap would change nothing and would only move the drag row
    // onto the duplicate.
    if (hover && drag && hover->text(0) != drag->text(0)) {
        const QString moving = drag->text(0);
        drag->setText(0, hover->text(0));
        hover->setText(0, moving);
        list_.setCurrentItem(hover);
        dragRow_ = hoverRow_;

        const int index = hoverRow_.row();  // 0-based here
        // Example: with the pointer at screen height 300 over row 4, row 3 is scrolled into view;
        // at 400, row 5 is, if the list has one.
        const int screenY = screenPosition_().y();
        if (screenY < kScrollUpBelow && index >= 1)
            list_.scrollToItem(list_.topLevelItem(index - 1));
        else if (screenY > kScrollDownAbove && index + 1 < list_.topLevelItemCount())
            list_.scrollToItem(list_.topLevelItem(index + 1));
    }
    hoverRow_ = QPersistentModelIndex();
}

void RowMover::mouseUp()
{
    dragActive_ = false;
    list_.viewport()->setCursor(Qt::ArrowCursor);
}
