/*
 * Presents the window's widgets to the conversion run. Documents are read from column 0 of the
 * list, and the output place from the two radio buttons and the folder field. Progress goes to the
 * bar, and outcomes are written to column 1. Because dragging swaps row texts during a run,
 * showOutcome looks a document up again by its path.
 */
#include "run_view.h"

#include "mouse_pointer.h"
#include "text_progress_bar.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

int ControlsRunView::documentCount() const { return c_.list.topLevelItemCount(); }

std::optional<QString> ControlsRunView::documentAt(int index) const
{
    // An index out of range yields a null row, reported as no document.
    const QTreeWidgetItem* row = c_.list.topLevelItem(index);
    if (!row)
        return std::nullopt;
    return row->text(0);
}

OutputPlace ControlsRunView::outputPlace() const
{
    using Where = OutputPlace::Where;
    // Option1 wins if both are checked; with neither the place is Nowhere, and the folder text is
    // passed along either way.
    const Where where = c_.option1.isChecked()   ? Where::IntoFolder
                        : c_.option2.isChecked() ? Where::BesideDocuments
                                                 : Where::Nowhere;
    return {where, c_.text1.text()};
}

QString ControlsRunView::progressText() const { return c_.bar.progressText(); }

void ControlsRunView::setProgressText(const QString& text) { c_.bar.setProgressText(text); }

int ControlsRunView::progressValue() const { return c_.bar.progressValue(); }

void ControlsRunView::setProgressValue(int value) { c_.bar.setProgressValue(value); }

BusyState& ControlsRunView::busyState() { return c_.pointer; }

void ControlsRunView::setWorking(bool working)
{
    if (c_.working)
        c_.working(working);
}

void ControlsRunView::showOutcome(int index, const QString& input, const QString& outcome)
{
    QTreeWidgetItem* row = c_.list.topLevelItem(index);
    if (!row || row->text(0) != input) {
        row = nullptr;
        for (int i = 0; i < c_.list.topLevelItemCount() && !row; ++i) {
            QTreeWidgetItem* candidate = c_.list.topLevelItem(i);
            // Requiring an empty second column lets several rows with one path each take their own
            // outcome in turn.
            if (candidate->text(0) == input && candidate->text(1).isEmpty())
                row = candidate;
        }
    }
    // With no matching row the outcome is not shown anywhere.
    if (row)
        row->setText(1, outcome);
}
