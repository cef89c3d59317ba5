#pragma once
// Drives the warm workers through a batch: hands them the documents a few at a time (so a
// batch of 100,000 never sits in memory twice), skips what is up to date, and records every
// document that finishes.

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <deque>
#include <vector>

#include "worker_pool.h"

class BatchTally;
class OutputFolders;

struct BatchItem {
    QString input;
    QString output;
    QString relativeFolder;  // the output's folder below OUTPUT_DIR
    QString note;            // why the output has another name than the plain one; else empty
    QString reason;          // --skip-existing: why its TIFF is made again; else empty
};

struct BatchJobSettings {
    QString color;  // empty: the worker's default
    int xDpi = 0;   // 0: the worker's default
    int yDpi = 0;
    QString fax;  // empty: no fax output
    QString bw;   // empty: the worker's default
    bool skipExisting = false;
    // --skip-existing: how a TIFF made with these settings says it was made (output_note.h).
    QString outputNote;
};

class BatchRun : public QObject {
    Q_OBJECT
public:
    enum class End { Finished, Stopped, EngineUnavailable };

    BatchRun(std::vector<BatchItem> items, BatchJobSettings settings,
             const WorkerPoolOptions& poolOptions, OutputFolders& folders, BatchTally& tally,
             QObject* parent = nullptr);

    void start();
    // Drops the documents not yet started and stops those in hand; finished() follows once the
    // workers have let go of them. What a stopped worker had begun to write is removed.
    void stop();

    End end() const { return end_; }
    // Why the engine could not run, with End::EngineUnavailable.
    const QString& engineFailure() const { return engineFailure_; }

signals:
    void finished();

private:
    void feed();
    void onJobFinished(const WorkerJobResult& result);
    bool keepAfterStop(int exitStatus) const;
    void stopPool(End why);
    void checkDone();
    void later(void (BatchRun::*step)());
    // Hands the documents in hand to the tally; the timer's call also redraws the line.
    void showInHand(bool redraw = false);

    std::vector<BatchItem> items_;
    BatchJobSettings settings_;
    WorkerPool pool_;
    OutputFolders& folders_;
    BatchTally& tally_;
    size_t next_ = 0;
    std::deque<size_t> again_;  // stopped by a signal of their own: converted once more
    QSet<size_t> triedAgain_;
    bool stopping_ = false;
    bool done_ = false;
    End end_ = End::Finished;
    int engineFailuresInARow_ = 0;
    bool anyConverted_ = false;
    QString engineFailure_;
    struct InHand {
        int pages = 0;
        QElapsedTimer clock;
    };
    QHash<qint64, InHand> inHand_;  // by job tag
    QTimer inHandTimer_;            // the time left moves while no document finishes
};

// What --skip-existing finds at a document's output.
enum class ExistingOutput {
    UpToDate,         // a file written after the document last changed, whole, made alike
    Missing,          // nothing there, or not a file
    Older,            // written before the document last changed
    Incomplete,       // does not read back whole
    SettingsChanged,  // made with other settings than outputNote
};

ExistingOutput CheckExistingOutput(const QString& input, const QString& output,
                                   const QString& outputNote);

// The report's "reason" for converting a document again; empty for UpToDate and Missing.
QString ReasonText(ExistingOutput existing);
