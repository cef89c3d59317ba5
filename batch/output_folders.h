#pragma once
// Creates the folders the TIFFs go to. Several processes may create the same folders at once
// (two batches writing into one tree): a folder that exists already is fine.

#include <QSet>
#include <QString>

// OUTPUT_DIR and its missing parents, like "mkdir -p". `role` names the folder in *error.
bool MakeOutputRoot(const QString& outputDir, QString* error,
                    const QString& role = QStringLiteral("output folder"));

class OutputFolders {
public:
    explicit OutputFolders(QString outputDir) : root_(std::move(outputDir)) {}

    // Creates "a/b" below OUTPUT_DIR one level at a time without following links, so a link
    // placed in the output tree cannot send TIFFs elsewhere. Remembers what it made.
    bool make(const QString& relative, QString* error);

private:
    QString root_;
    QSet<QString> made_;
};
