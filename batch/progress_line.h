#pragma once
// What the batch says on standard error while it runs and at its end. On a terminal, one
// progress line redrawn in place; otherwise nothing until the end, so that a log holds no
// carriage returns.

#include <QElapsedTimer>
#include <QString>
#include <vector>

// A document a worker has in hand.
struct InHandDocument {
    int pages = 0;       // its page count once the worker knows it; 0 before
    double seconds = 0;  // since the worker took it
};

struct BatchFigures {
    int done = 0;  // documents finished (converted, failed or skipped)
    int total = 0;
    int converted = 0;
    int failed = 0;
    int skipped = 0;
    qint64 pages = 0;    // pages of the converted documents
    double seconds = 0;  // since the batch started
    int workers = 1;     // documents converted at once
    std::vector<InHandDocument> inHand;
};

// Seconds until the batch is done, from the pages per second so far and the pages still to
// come: those of the documents in hand that their workers have not got through yet, and as
// many per document not yet started as the converted ones had. Negative: no guess yet.
double SecondsLeft(const BatchFigures& figures);

// "12/100 documents, 340 pages, 21.3 pages/s, about 1:05 left"
QString ProgressText(const BatchFigures& figures);

// "97 converted, 2 failed, 1 skipped, 2840 pages in 131.0 s (21.7 pages/s)"
QString SummaryText(const BatchFigures& figures);

class ProgressLine {
public:
    // fd: where to write (standard error); the line is drawn only when `draw` and fd is a
    // terminal.
    explicit ProgressLine(int fd, bool draw = true);

    bool drawing() const { return terminal_; }
    // Redraws the line, at most a few times a second unless `now`.
    void show(const BatchFigures& figures, bool now = false);
    // Writes a whole line of text; the progress line, if drawn, is taken away first and drawn
    // again by the next show().
    void print(const QString& line);
    // The same for a line on standard output, which may share the terminal.
    void printOut(const QString& line);
    // Takes the progress line away for good.
    void finish();

private:
    void write(const QByteArray& bytes);
    void takeAway();

    int fd_;
    bool terminal_;
    bool shown_ = false;
    QElapsedTimer clock_;
    qint64 lastDrawMs_ = -1000000;
};
