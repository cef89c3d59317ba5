#pragma once
// The batch command's command line, read into plain values.

#include <QString>
#include <QStringList>
#include <optional>

#include "shard.h"

inline constexpr int kMaxJobs = 64;  // each worker holds an engine of a few hundred MB

// What the batch says on standard error besides the failures, which it always says.
enum class Verbosity {
    Quiet,    // -q: failures and errors only
    Normal,   // the progress line on a terminal, notes, clashes and the summary
    Verbose,  // -v: also a line per converted or skipped document, on standard output
};

struct BatchOptions {
    QString outputDir;
    QStringList inputs;  // documents and folders, as given
    QString filesFrom;   // --files-from FILE ("-": standard input); empty: not given
    bool nulSeparated = false;  // -0: the names in filesFrom end with NUL, not a line feed
    Verbosity verbosity = Verbosity::Normal;
    int jobs = 0;        // 0: one worker per core
    QString color;       // "color", "gray" or "bw" ("grey" read as "gray"); empty: the
                         // converter's default
    int xDpi = 0;        // 0: the converter's default
    int yDpi = 0;
    QString fax;         // "g3", "g3-2d" or "g4" (colour and resolution settled with it)
    QString bw;          // "auto", "threshold" or "dither"; empty: QUILLMARK_BW, else auto
    QString compression;  // "deflate", "jpeg:80", "g4", ...; empty: the converter's default
    QString reportPath;  // empty: no report
    QString reportDir;   // empty: none; else the report goes to report-K.jsonl in it
    bool skipExisting = false;
    std::optional<Shard> shard;  // --shard K/N; unset: from the scheduler's environment
    int shards = 0;              // --shards N; 0: not given
    QString mergeDir;            // --merge-reports DIR: nothing converted, the reports totalled
};

// What the command line asks for: a batch to run, or text to print and an exit status
// (the help or the version on standard output with 0, a usage error on standard error with 2).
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

// "quillmark-batch 1.0.0"
QString VersionLine();
