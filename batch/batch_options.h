#pragma once
// The batch command's command line, read into plain values.

#include <QString>
#include <QStringList>

inline constexpr int kMaxJobs = 64;  // each worker holds an engine of a few hundred MB

struct BatchOptions {
    QString outputDir;
    QStringList inputs;       // documents and folders, as given
    int jobs = 0;             // 0: one worker per core
    QString color;            // "color", "gray" or "bw"; empty: the converter's default
    int xDpi = 0;             // 0: the converter's default
    int yDpi = 0;
    QString reportPath;       // empty: no report
    bool skipExisting = false;
};

// What the command line asks for: a batch to run, or text to print and an exit status
// (the help on standard output with 0, a usage error on standard error with 2).
struct CommandLine {
    bool run = false;
    BatchOptions options;
    int exitStatus = 0;
    QString text;
};

// `arguments` as QCoreApplication::arguments() gives them, the program's name first.
CommandLine ParseCommandLine(const QStringList& arguments);

// The usage line printed under every usage error.
QString UsageLine();
