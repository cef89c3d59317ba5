#pragma once
// A conversion worker's temporary folder (its TMPDIR), marked in use by the pool that made it,
// so that the folders of a pool killed outright (SIGKILL) are removed by the next one.

#include <QString>
#include <QTemporaryDir>

class WorkerTempFolder {
public:
    // "<base>/quillmark-worker-XXXXXX", with its ".in-use" file locked for as long as this
    // object lives (the lock goes with the process, however it ends).
    explicit WorkerTempFolder(const QString& base);
    ~WorkerTempFolder();
    WorkerTempFolder(const WorkerTempFolder&) = delete;
    WorkerTempFolder& operator=(const WorkerTempFolder&) = delete;

    bool isValid() const { return folder_.isValid(); }
    QString path() const { return folder_.path(); }
    // Below it: "tmp", the worker's TMPDIR (its engine's files, which it may read and write),
    // and "in", where the document in hand is put for the worker to read, and nothing else.
    QString tempPath() const { return folder_.filePath(QStringLiteral("tmp")); }
    QString inbox() const { return folder_.filePath(QStringLiteral("in")); }

    // Removes the worker folders below base whose ".in-use" file nobody holds locked. Folders
    // without one are left alone.
    static void removeAbandoned(const QString& base);

private:
    QTemporaryDir folder_;
    int inUse_ = -1;
};
