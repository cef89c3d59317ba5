// The pool of conversion workers with the fake worker: every document gets exactly one result,
// a worker that fails takes only its document with it, and workers are replaced as they tire.
#include "fake_worker_files.h"
#include "worker_pool.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace {

class WorkerPoolTest : public ::testing::Test {
protected:
    WorkerPoolOptions options(int workers)
    {
        WorkerPoolOptions o;
        o.workerProgram = QStringLiteral(FAKE_WORKER);
        o.workers = workers;
        o.timeoutSeconds = 1;
        o.environment.insert(QStringLiteral("QM_FAKE_STARTS"), tmp.file(QStringLiteral("starts")));
        return o;
    }
    QString doc(const QString& name, const QByteArray& script = {})
    {
        return tmp.write(QStringLiteral("in/") + name, script);
    }
    WorkerJob job(const QString& input, const QString& outputName = {})
    {
        WorkerJob j;
        j.input = input;
        j.output =
            tmp.mkdir(QStringLiteral("out")) + u'/' +
            (outputName.isEmpty() ? QFileInfo(input).completeBaseName() + QStringLiteral(".tiff")
                                  : outputName);
        return j;
    }
    // Lets the pool work until every submitted job has its result (or a minute has passed).
    std::map<QString, WorkerJobResult> runAll(WorkerPool& pool, const std::vector<WorkerJob>& jobs)
    {
        std::map<QString, WorkerJobResult> results;
        QObject::connect(&pool, &WorkerPool::jobFinished, [&](const WorkerJobResult& r) {
            EXPECT_FALSE(results.count(r.job.input))
                << "two results for " << r.job.input.toStdString();
            results[r.job.input] = r;
        });
        for (const WorkerJob& j : jobs)
            pool.submit(j);
        QElapsedTimer clock;
        clock.start();
        while (!pool.idle() && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(pool.idle());
        return results;
    }
    int starts() const
    {
        QFile f(tmp.file(QStringLiteral("starts")));
        return f.open(QIODevice::ReadOnly) ? static_cast<int>(f.readAll().count('\n')) : 0;
    }

    TempDir tmp;
};

TEST_F(WorkerPoolTest, EachFailureTakesOnlyItsOwnDocument)
{
    struct Row {
        const char* name;
        QByteArray script;
        int status;
        const char* reason;  // part of the message
    };
    const Row rows[] = {
        {"good1.doc", "", 0, ""},
        {"refused.doc", "fail 6 cannot open the document: password-protected", 6,
         "password-protected"},
        {"crash.doc", "crash", 1, "stopped unexpectedly (signal 6)"},
        {"good2.doc", "sleep 200", 0, ""},
        {"hang.doc", "hang", 9, "no progress for 1 seconds"},
        {"partial.doc", "partial", 9, "no progress for 1 seconds"},
        {"grow.doc", "grow 400", 11, "more than 200 MB of memory"},
        {"good3.doc", "", 0, ""},
    };
    WorkerPoolOptions o = options(2);
    o.memoryLimitMb = 200;
    WorkerPool pool(o);
    std::vector<WorkerJob> jobs;
    for (const Row& row : rows)
        jobs.push_back(job(doc(QString::fromLatin1(row.name), row.script)));

    const auto results = runAll(pool, jobs);

    ASSERT_EQ(results.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const WorkerJobResult& r = results.at(jobs[i].input);
        EXPECT_EQ(r.exitStatus, rows[i].status) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QString::fromLatin1(rows[i].reason)))
            << r.message.toStdString();
        EXPECT_EQ(QFileInfo::exists(jobs[i].output), rows[i].status == 0);
    }
    // Nothing half-written is left beside the outputs.
    EXPECT_EQ(QDir(tmp.file(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("good1.tiff"), QStringLiteral("good2.tiff"),
                           QStringLiteral("good3.tiff")}));
}

TEST_F(WorkerPoolTest, WorkersAreReplacedAfterSomeDocumentsAndWhenTheyAskTo)
{
    WorkerPoolOptions o = options(1);
    o.documentsPerWorker = 2;
    WorkerPool pool(o);
    std::vector<WorkerJob> jobs;
    for (const char* name : {"a.doc", "b.doc", "c.doc", "d.doc", "e.doc"})
        jobs.push_back(job(doc(QString::fromLatin1(name))));
    jobs.insert(jobs.begin() + 1, job(doc(QStringLiteral("fonts.doc"), "retire")));

    const auto results = runAll(pool, jobs);

    ASSERT_EQ(results.size(), jobs.size());
    for (const WorkerJob& j : jobs)
        EXPECT_TRUE(results.at(j.input).ok());
    // a, fonts (asks) | b, c (two) | d, e (two)
    EXPECT_EQ(starts(), 3);
}

// A worker on its way out, here one slow to end, does not hold up its replacement; and no
// more documents are in hand at once than there are workers asked for.
TEST_F(WorkerPoolTest, ReplacementStartsWhileTheWorkerBeforeItEnds)
{
    WorkerPoolOptions o = options(1);
    o.documentsPerWorker = 1;
    o.environment.insert(QStringLiteral("QM_FAKE_EVENTS"), tmp.file(QStringLiteral("events")));
    o.environment.insert(QStringLiteral("QM_FAKE_END_MS"), QStringLiteral("1500"));
    {
        WorkerPool pool(o);
        int mostInHand = 0;
        QObject::connect(&pool, &WorkerPool::jobStarted, [&](const WorkerJob&) {
            mostInHand = std::max(mostInHand, pool.inHand());
        });
        std::vector<WorkerJob> jobs;
        for (const char* name : {"a.doc", "b.doc", "c.doc"})
            jobs.push_back(job(doc(QString::fromLatin1(name))));

        const auto results = runAll(pool, jobs);

        ASSERT_EQ(results.size(), jobs.size());
        for (const WorkerJob& j : jobs)
            EXPECT_TRUE(results.at(j.input).ok());
        EXPECT_EQ(mostInHand, 1);
    }
    QFile events(tmp.file(QStringLiteral("events")));
    ASSERT_TRUE(events.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = events.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[1], "start") << "the second worker started only after the first had ended";
    EXPECT_EQ(lines.count("start"), 3);
}

// A document handed back as needing a fresh engine is converted as the first document of a new
// worker, once, while the other documents go on.
TEST_F(WorkerPoolTest, DocumentHandedBackGoesFirstToAFreshWorker)
{
    for (const int workers : {1, 2}) {
        SCOPED_TRACE(workers);
        QFile::remove(tmp.file(QStringLiteral("starts")));
        WorkerPool pool(options(workers));
        std::vector<WorkerJob> jobs;
        for (const char* name : {"a.doc", "b.doc", "c.doc"})
            jobs.push_back(job(doc(QString::fromLatin1(name))));
        jobs.insert(jobs.begin() + 2, job(doc(QStringLiteral("changes.doc"), "first")));
        int starts = 0;
        QObject::connect(&pool, &WorkerPool::jobStarted, [&](const WorkerJob&) { ++starts; });

        const auto results = runAll(pool, jobs);

        ASSERT_EQ(results.size(), jobs.size());
        for (const WorkerJob& j : jobs)
            EXPECT_TRUE(results.at(j.input).ok()) << results.at(j.input).message.toStdString();
        // With two workers, a worker that comes up late may take it fresh at once.
        EXPECT_GE(starts, 4);
        EXPECT_LE(starts, 5);
    }
}

// A worker reads only the document in hand, put in its inbox under its own name, wherever the
// document lies; an output outside the folders the workers may write into widens them, and the
// earlier workers are replaced.
TEST_F(WorkerPoolTest, EachDocumentIsReadFromTheWorkersInboxAndOutputsWidenTheFolders)
{
    WorkerPoolOptions o = options(1);
    o.readRoots = {tmp.mkdir(QStringLiteral("in/a"))};
    o.writeRoots = {tmp.mkdir(QStringLiteral("out"))};
    o.environment.insert(QStringLiteral("QM_FAKE_READ_LOG"), tmp.file(QStringLiteral("read")));
    WorkerPool pool(o);
    QFile::link(doc(QStringLiteral("c/four.doc")), tmp.file(QStringLiteral("in/a/four.doc")));
    tmp.mkdir(QStringLiteral("elsewhere"));
    WorkerJob elsewhere = job(doc(QStringLiteral("b/five.doc")));
    elsewhere.output = tmp.file(QStringLiteral("elsewhere/five.tiff"));
    const std::vector<WorkerJob> jobs = {
        job(doc(QStringLiteral("a/one.doc"))), job(doc(QStringLiteral("b/three.doc"))),
        job(tmp.file(QStringLiteral("in/a/four.doc"))), elsewhere};

    const auto results = runAll(pool, jobs);

    ASSERT_EQ(results.size(), jobs.size());
    const QStringList read = FakeLog(tmp.file(QStringLiteral("read")));
    ASSERT_EQ(read.size(), 4);
    for (size_t i = 0; i < jobs.size(); ++i) {
        const WorkerJob& j = jobs[i];
        ASSERT_TRUE(results.at(j.input).ok()) << results.at(j.input).message.toStdString();
        // Read from the inbox under its own name; named as the user named it.
        EXPECT_TRUE(read[i].endsWith("/in/" + QFileInfo(j.input).fileName())) << read[i].toStdString();
        EXPECT_FALSE(read[i].startsWith(tmp.path())) << read[i].toStdString();
        EXPECT_FALSE(QFile::exists(read[i])) << "the inbox is emptied";
        EXPECT_EQ(FakeOutputArguments(j.output).value(0), j.input);
    }
    QFile log(tmp.file(QStringLiteral("starts")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> starts = log.readAll().trimmed().split('\n');
    // The worker reads its inbox alone; only the output elsewhere needed a new one.
    ASSERT_EQ(starts.size(), 2);
    for (const QByteArray& start : starts) {
        EXPECT_TRUE(start.contains("quillmark-worker-")) << start.toStdString();
        EXPECT_FALSE(start.contains(QFile::encodeName(tmp.file(QStringLiteral("in")))))
            << start.toStdString();
    }
}

// Two documents that make the same TIFF are never converted at once: the later one starts
// only after the earlier one has finished, and its file is the one that stays.
TEST_F(WorkerPoolTest, SameOutputWaitsForTheEarlierJob)
{
    WorkerPool pool(options(2));
    const WorkerJob first =
        job(doc(QStringLiteral("a/report.doc"), "sleep 300"), QStringLiteral("report.tiff"));
    const WorkerJob second =
        job(doc(QStringLiteral("b/report.doc")), QStringLiteral("report.tiff"));
    QStringList events;
    QObject::connect(&pool, &WorkerPool::jobStarted,
                     [&](const WorkerJob& j) { events << QStringLiteral("start ") + j.input; });
    QObject::connect(&pool, &WorkerPool::jobFinished, [&](const WorkerJobResult& r) {
        events << QStringLiteral("end ") + r.job.input;
    });

    runAll(pool, {first, second});

    EXPECT_EQ(events, QStringList({QStringLiteral("start ") + first.input,
                                   QStringLiteral("end ") + first.input,
                                   QStringLiteral("start ") + second.input,
                                   QStringLiteral("end ") + second.input}));
    QFile tiff(first.output);
    ASSERT_TRUE(tiff.open(QIODevice::ReadOnly));
    EXPECT_TRUE(tiff.readAll().startsWith(QFile::encodeName(second.input)));
}

TEST_F(WorkerPoolTest, WorkerThatCannotStartFailsEachDocumentWithTheReason)
{
    WorkerPoolOptions o = options(2);
    o.workerProgram = tmp.file(QStringLiteral("no such worker"));
    WorkerPool pool(o);
    const std::vector<WorkerJob> jobs = {job(doc(QStringLiteral("a.doc"))),
                                         job(doc(QStringLiteral("b.doc"))),
                                         job(doc(QStringLiteral("c.doc")))};

    const auto results = runAll(pool, jobs);

    ASSERT_EQ(results.size(), jobs.size());
    for (const WorkerJob& j : jobs) {
        const WorkerJobResult& r = results.at(j.input);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.message.contains(QStringLiteral("no such worker")))
            << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QStringLiteral("cannot be started")))
            << r.message.toStdString();
    }
}

TEST_F(WorkerPoolTest, StopEndsTheJobsInHandAndDropsTheRest)
{
    WorkerPoolOptions o = options(2);
    o.timeoutSeconds = 60;
    WorkerPool pool(o);
    std::vector<WorkerJob> jobs;
    for (const char* name : {"a.doc", "b.doc", "c.doc", "d.doc"})
        jobs.push_back(job(doc(QString::fromLatin1(name), "sleep 30000")));
    std::vector<WorkerJobResult> results;
    int started = 0;
    QObject::connect(&pool, &WorkerPool::jobFinished,
                     [&](const WorkerJobResult& r) { results.push_back(r); });
    QObject::connect(&pool, &WorkerPool::jobStarted, [&](const WorkerJob&) {
        if (++started == 2)
            pool.stop();
    });
    for (const WorkerJob& j : jobs)
        pool.submit(j);
    QElapsedTimer clock;
    clock.start();
    while (!pool.idle() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    EXPECT_TRUE(pool.idle());
    ASSERT_EQ(results.size(), 2u);
    for (const WorkerJobResult& r : results)
        EXPECT_EQ(r.exitStatus, 10) << r.message.toStdString();
    EXPECT_TRUE(
        QDir(tmp.file(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
