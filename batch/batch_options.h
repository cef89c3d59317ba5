#pragma once
// The batch command's command line, read into plain values.

#include <QString>
#include <QStringList>
#include <optional>

#include "page_options.h"
#include "shard.h"

inline constexpr int kMaxJobs = 64;  // each worker holds an engine of a few hundred MB

struct BatchOptions {
    QString outputDir;
    QStringList inputs;  // documents and folders, as given
    int jobs = 0;        // 0: one worker per core
    PageOptions page;  // unset: the workers' defaults; a fax settled with its colour and resolution
    QString reportPath;  // empty: no report
    QString reportDir;   // empty: none; else the report goes to report-K.jsonl in it
    bool skipExisting = false;
    std::optional<Shard> shard;  // --shard K/N; unset: from the scheduler's environment
    int shards = 0;              // --shards N; 0: not given
    QString mergeDir;            // --merge-reports DIR: nothing converted, the reports totalled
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
