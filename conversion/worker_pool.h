#pragma once
// Warm conversion workers: several QuillmarkWorker.exe processes, each with its engine started
// once, converting the documents given to the pool as workers come free. A worker that
// crashes, stops making progress or grows past the memory ceiling is ended and replaced; only
// the document in hand fails, with its reason. Workers are also replaced after a number of
// documents, when their memory has grown, and when a document left fonts of its own in the
// engine, so nothing of one document carries over to the next and memory stays flat.
//
// Needs a running Qt event loop (or a caller that lets events run): the workers are
// QProcesses, and results arrive as signals.

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

struct WorkerJob {
    QString input;
    QString output;
    QString color;  // "color", "gray", "bw"; empty: the worker's default
    int xDpi = 0;   // 0: the worker's default
    int yDpi = 0;
    QString fax;                 // "g3", "g3-2d", "g4"; empty: no fax output
    QString bw;                  // "auto", "threshold", "dither"; empty: the worker's default
    qint64 tag = 0;              // the caller's own number for the job
    bool firstInWorker = false;  // set by the pool: only a fresh worker may take it
    int rootsGeneration = 0;     // set by the pool: the folders a worker must have been given
};

struct WorkerJobResult {
    WorkerJob job;
    int exitStatus = 0;  // the converter's exit statuses: 0 converted
    int pages = 0;
    QString message;     // one line saying why, empty on success
    double seconds = 0;  // from the job's start in a worker to its result
    bool ok() const { return exitStatus == 0; }
};

struct WorkerPoolOptions {
    QString workerProgram;          // absolute path of QuillmarkWorker.exe
    int workers = 0;                // 0: one per core
    int timeoutSeconds = 600;       // a document making no progress this long fails
    bool timeoutIsCeiling = false;  // ... or, when the user set the limit, taking this long
    int memoryLimitMb = 4096;       // a worker above this while converting is ended
    int documentsPerWorker = 250;   // a worker is replaced after this many documents
    int recycleAboveMb = 1024;      // ... or when it holds more memory than this afterwards
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The folders the jobs' outputs are written into (below them included), and those their
    // documents come from. A worker reads no file of the user but the document in hand, which
    // the pool puts in the worker's inbox (a hard link, or a copy), and writes only into these
    // folders, so a document cannot bring in a file it merely names, not even one beside it.
    // Both empty: the workers' files are not confined (their network always is). Folders must
    // exist when a worker starts. A job whose output lies outside them adds its folder, and the
    // workers are replaced before they take it.
    QStringList readRoots;
    QStringList writeRoots;
};

// One per core, at least 1.
int DefaultWorkerCount();

class WorkerPool : public QObject {
    Q_OBJECT
public:
    explicit WorkerPool(WorkerPoolOptions options, QObject* parent = nullptr);
    // Ends every worker: those in the middle of a document are stopped and what they had
    // started to write is removed.
    ~WorkerPool() override;

    int workerCount() const { return count_; }

    // Queues a job; it starts as soon as a worker is free. Two jobs with the same output never
    // run at once: the later one waits for the earlier one, and then replaces its file.
    void submit(const WorkerJob& job);
    int queued() const { return static_cast<int>(queue_.size()); }
    int inHand() const;
    bool idle() const { return queue_.empty() && inHand() == 0; }
    // True while fewer jobs are queued than there are workers to take them.
    bool wantsMore() const { return queued() + inHand() < workerCount(); }

    // Drops the queued jobs (they never started) and stops the workers. The jobs in hand end
    // with status 10 ("stopped") and no output; the workers are not replaced.
    void stop();
    bool stopped() const { return stopped_; }

signals:
    void jobStarted(const WorkerJob& job);
    // The job in hand has this many pages, known before they are rendered.
    void jobPages(const WorkerJob& job, int pages);
    void jobFinished(const WorkerJobResult& result);

private:
    struct Worker;
    void startWorker(Worker& w);
    void dispatch();
    void onOutput(Worker& w);
    void onLine(Worker& w, const QByteArray& line);
    void onEnded(Worker& w, int exitCode, bool crashed);
    void finishJob(Worker& w, int exitStatus, int pages, const QString& message);
    void failJobInHand(Worker& w, int exitStatus, const QString& message);
    void retire(Worker& w);
    void kill(Worker& w);
    void checkWorkers();
    bool outputInHand(const QString& output) const;
    // Widens the folders the workers may write into so that they cover the job's output; true
    // when they grew.
    bool coverFoldersOf(const WorkerJob& job);
    bool filesConfined() const;
    // Puts the document in hand where the worker may read it, and nothing else: a hard link (or
    // a copy) in the worker's inbox. Returns the path to send; the document's own when files
    // are not confined, or when it cannot be put there (the worker then says why it cannot
    // open it).
    QString stage(Worker& w);

    WorkerPoolOptions options_;
    int count_ = 0;  // workers converting at once
    // One more than count_ while a worker on its way out ends beside its replacement.
    std::vector<std::unique_ptr<Worker>> workers_;
    std::deque<WorkerJob> queue_;
    bool stopped_ = false;
    int rootsGeneration_ = 0;  // grows whenever the folders given to new workers grow
    bool sweptTemp_ = false;   // the folders of killed pools' workers are removed once
    QString startFailure_;     // why the last worker could not start
    int startFailureStatus_ = 0;
};

// The files a worker ended mid-document may have left beside its output. The library writes an
// unnamed file where the file system allows it, and otherwise "<folder>/.<name>.<random>.part"
// (the name cut to fit), renamed into place only when complete.
void RemovePartialOutputs(const QString& output);
