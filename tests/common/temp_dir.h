#pragma once
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

// A temporary folder for one test, removed afterwards.
class TempDir {
public:
    TempDir() { EXPECT_TRUE(dir_.isValid()); }
    // Removed by its byte name: tests make names that are not valid UTF-8, which a removal
    // through QString would not find.
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(dir_.path()).toStdString(), ignored);
    }
    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.filePath(relative); }
    // Creates a file (and its folders) with the given bytes; returns its path.
    QString write(const QString& relative, const QByteArray& bytes = "x") const
    {
        const QString p = file(relative);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << p.toStdString();
        f.write(bytes);
        return p;
    }
    QString mkdir(const QString& relative) const
    {
        QDir().mkpath(file(relative));
        return file(relative);
    }

private:
    QTemporaryDir dir_;
};
