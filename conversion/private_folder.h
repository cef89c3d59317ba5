#pragma once
// The user's private folder below the temporary folder, where a run puts the converter and
// its library. Nobody else may write there, so what is started from it is what we wrote.
// Programs are started from it by path, so no folder on that path may let another user rename
// its entries either: a temporary folder that does, or one on a file system mounted noexec, is
// passed over for one of the user's own.

#include <QByteArray>
#include <QString>
#include <functional>

// "TEMP", else "TMPDIR", else "/tmp"; read anew at every call, made absolute.
QString TemporaryFolder();

class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // The folder's path for the current user: the temporary folder (links resolved), then
    // "quillmark-<uid>". When another user could rename entries in the temporary folder or in a
    // folder above it (writable by group or others without the sticky bit, or owned by someone
    // other than the user or root), or when its file system is mounted noexec,
    // "$XDG_RUNTIME_DIR/quillmark-converter" if that is the user's own private folder and can
    // start programs, else "<cache>/quillmark-converter/run", the cache being $XDG_CACHE_HOME or
    // ~/.cache, on the same terms.
    static QString pathForUser();

    // Creates the folder (mode 0700) or opens the existing one, and marks it in use by this
    // run (a shared lock, held until close() or until the object goes). While another run
    // removes its files, calls `whileWaiting` between tries instead of blocking. Throws StepError,
    // naming the folder and what is wrong, when it is a link or not a folder, belongs to someone
    // else or is open to other users, or when neither the temporary folder nor a fallback is safe
    // and can start programs.
    void open(const std::function<void()>& whileWaiting = {});
    // Lets go of the folder and its locks; the files in it stay.
    void close();
    // True when no other run (of another window of the program) has the folder open, so the
    // files in it may be removed: another run may be about to start the converter.
    bool onlyUser() const;
    bool isOpen() const { return fd_ >= 0; }
    QString path() const { return path_; }
    QString filePath(const QString& name) const;

    // Makes the file `name` hold exactly `bytes`. An existing file with these bytes (and, for
    // a program, the owner's execute right) is kept as it is; anything else under that name
    // (another file, a link) is replaced at once by a complete new file. Throws StepError.
    void place(const QString& name, const QByteArray& bytes, bool executable);

private:
    bool holds(const QByteArray& name, const QByteArray& bytes, bool executable) const;

    int fd_ = -1;
    QString path_;
};
