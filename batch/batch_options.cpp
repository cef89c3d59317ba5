/*
 * Turns the batch program's arguments into a CommandLine. The result is either text to print with
 * an exit status (help, version, or a usage error with status 2) and run not set, or run set with
 * BatchOptions filled in. Options are declared on a QCommandLineParser, and each value-taking
 * option is refused when given twice. The checks then run in order: --merge-reports alone, then -o
 * and the INPUTs, then options that exclude each other, then the values of jobs, shards and page
 * settings. Colour and resolution are parsed before fax and compression, whose checks read them
 * from o.page.
 */
#include "batch_options.h"

#include <QCommandLineParser>

#include <algorithm>

#include "document_types.h"
#include "env_options.h"

namespace {

CommandLine UsageError(const QString& message)
{
    CommandLine line;
    line.exitStatus = 2;
    // Status 2, and the message followed by the usage line; the caller prints it on standard error
    // because the status is not zero.
    line.text = QStringLiteral("quillmark-batch: %1\n%2\n").arg(message, UsageLine());
    return line;
}

// The value of an option that takes one; given twice is an error rather than "the last wins".
bool SingleValue(const QCommandLineParser& parser, const QCommandLineOption& option, QString* value,
                 QString* error)
{
    const QStringList values = parser.values(option);
    // The option is named by its last name, the long one where there are two: "-o a -o b" gives
    // "--output is given 2 times; give it once".
    if (values.size() > 1) {
        *error = QStringLiteral("--%1 is given %2 times; give it once")
                     .arg(option.names().constLast())
                     .arg(values.size());
        return false;
    }
    *value = values.isEmpty() ? QString() : values.constFirst();
    return true;
}

}  // namespace

QString UsageLine()
{
    // Shown after every usage error and at the top of the help; the second line is the
    // --merge-reports form.
    return QStringLiteral(
        "Usage: quillmark-batch [-q | -v] [--jobs N] [--color color|gray|bw] [--resolution R] "
        "[--fax g3|g3-2d|g4] [--bw auto|threshold|dither] [--compression METHOD] "
        "[--report FILE | --report-dir DIR] [--skip-existing] "
        "[--shard K/N | --shards N] -o OUTPUT_DIR [--files-from FILE [-0]] INPUT...\n"
        "       quillmark-batch --merge-reports DIR");
}

QString VersionLine()
{
    // QUILLMARK_VERSION goes into QStringLiteral, so it has to expand to a string literal.
    return QStringLiteral("quillmark-batch %1").arg(QStringLiteral(QUILLMARK_VERSION));
}

CommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Converts word-processor documents into multi-page TIFF files, one per document, "
        "several at once.\nFolders are walked for every document type; the tree below each "
        "folder is kept under OUTPUT_DIR."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Shows the version."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Says only what failed: no progress line, no "
                                                  "notes, no summary."));
    const QCommandLineOption verbose(
        {QStringLiteral("v"), QStringLiteral("verbose")},
        QStringLiteral("Also prints a line per document converted or skipped, as it finishes, "
                       "on standard output."));
    const QCommandLineOption filesFrom(
        QStringLiteral("files-from"),
        QStringLiteral("Reads more INPUTs from FILE (\"-\": standard input), one per line; they "
                       "join the INPUTs of the command line in one run."),
        QStringLiteral("FILE"));
    // Has meaning only with --files-from; the check below refuses it on its own.
    const QCommandLineOption nulSeparated(
        {QStringLiteral("0"), QStringLiteral("null")},
        QStringLiteral("The names in --files-from end with a NUL byte, as find -print0 writes "
                       "them, instead of a line feed."));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Folder the TIFF files are written to."),
                                    QStringLiteral("OUTPUT_DIR"));
    const QCommandLineOption jobs({QStringLiteral("j"), QStringLiteral("jobs")},
                                  QStringLiteral("Documents converted at once (default: one per "
                                                 "core)."),
                                  QStringLiteral("N"));
    const QCommandLineOption color(QStringLiteral("color"),
                                   QStringLiteral("color, gray (or grey) or bw (default: "
                                                  "QUILLMARK_COLOR, else color)."),
                                   QStringLiteral("MODE"));
    const QCommandLineOption resolution(
        QStringLiteral("resolution"),
        QStringLiteral("Dots per inch, 50 to 600: \"300\", or \"204x196\" for horizontal x "
                       "vertical (default: QUILLMARK_RESOLUTION, else 200)."),
        QStringLiteral("R"));
    const QCommandLineOption report(
        QStringLiteral("report"),
        QStringLiteral("Appends one JSON line per document to FILE as each one finishes."),
        QStringLiteral("FILE"));
    const QCommandLineOption skipExisting(
        QStringLiteral("skip-existing"),
        QStringLiteral("Skips documents whose TIFF is newer than the document, whole, and made "
                       "with the same settings (it says how it was made in its "
                       "ImageDescription); the report gives the reason for the others."));
    const QCommandLineOption fax(
        QStringLiteral("fax"),
        QStringLiteral("Fax pages coded g3, g3-2d or g4: black and white at 204x196 (the "
                       "default) or 204x98; other colours and resolutions are refused."),
        QStringLiteral("CODING"));
    const QCommandLineOption bw(
        QStringLiteral("bw"),
        QStringLiteral("How black-and-white and fax pages come to one bit a pixel: auto (text "
                       "and lines crisp, light lines kept, fills and pictures as dot patterns), "
                       "threshold (each pixel against mid-grey: light lines and fills vanish) "
                       "or dither (everything as dot patterns). Default: QUILLMARK_BW, else "
                       "auto."),
        QStringLiteral("METHOD"));
    const QCommandLineOption compression(
        QStringLiteral("compression"),
        QStringLiteral("deflate (the default), lzw, jpeg or jpeg:QUALITY (1 to 100, 75 by "
                       "default), packbits or none for colour and grey pages; g4 (the default), "
                       "g3, lzw or none for black and white; a fax keeps its coding (default: "
                       "QUILLMARK_COMPRESSION)."),
        QStringLiteral("METHOD"));
    const QCommandLineOption reportDir(
        QStringLiteral("report-dir"),
        QStringLiteral("As --report, into DIR/report-K.jsonl: one file per shard K, for "
                       "--merge-reports."),
        QStringLiteral("DIR"));
    // Takes K/N, while --shards takes only N; giving both is refused below.
    const QCommandLineOption shard(
        QStringLiteral("shard"),
        QStringLiteral("Converts only shard K (0 to N-1) of N: the documents whose path below "
                       "their INPUT folder hashes to K. Default: from SLURM_ARRAY_TASK_ID or "
                       "JOB_COMPLETION_INDEX, else the whole collection."),
        QStringLiteral("K/N"));
    const QCommandLineOption shards(
        QStringLiteral("shards"),
        QStringLiteral("The number of shards, the shard being the Slurm array task's id or "
                       "JOB_COMPLETION_INDEX (default: QUILLMARK_SHARDS, else the Slurm "
                       "array's size)."),
        QStringLiteral("N"));
    // Being given a folder, it is the one option that runs without -o or an INPUT.
    const QCommandLineOption mergeReports(
        QStringLiteral("merge-reports"),
        QStringLiteral("Prints the totals of the report-K.jsonl files in DIR (the latest line "
                       "of each document counts) and converts nothing."),
        QStringLiteral("DIR"));
    // The help lists the options in this order.
    parser.addOptions({help, version, quiet, verbose, filesFrom, nulSeparated, output, jobs,
                       compression, color, resolution, fax, bw, report, reportDir, skipExisting,
                       shard, shards, mergeReports});
    parser.addPositionalArgument(QStringLiteral("INPUT"),
                                 QStringLiteral("A document, or a folder of documents."),
                                 QStringLiteral("INPUT..."));

    // parse only collects the arguments; it does not act on --help or --version itself, so those
    // are handled below. It fails on an unknown option or a missing value.
    if (!parser.parse(arguments))
        return UsageError(parser.errorText());
    // Help is answered before any other check, so --help with otherwise bad arguments still prints
    // the help; exitStatus is not set here.
    if (parser.isSet(help)) {
        CommandLine line;
        line.text = UsageLine() + QStringLiteral("\n\n") +
                    parser.helpText().section(u'\n', 1) +  // our usage line replaces Qt's
                    QStringLiteral(
                        "\nDocument types taken from folders: %1 (any letter case); hidden files "
                        "and folders are left out.\nA document named by itself is converted "
                        "whatever its extension.\nTwo documents that would make the same TIFF "
                        "both convert: the later one is written as \"NAME (2).tiff\".\n"
                        "QUILLMARK_TIMEOUT_SECONDS and QUILLMARK_MEMORY_LIMIT_MB limit each "
                        "document, as for Quillmark.exe.\nShards: every copy walks the whole "
                        "collection and keeps its own documents; each document belongs to "
                        "exactly one shard, on every machine.\nEach failure is printed on "
                        "standard error as it happens.\n\nExit status: 0 every document "
                        "converted or skipped (or none found), 1 some failed, 2 bad usage, "
                        "130 stopped by Ctrl-C (128 + the signal).\n")
                        .arg(DocumentExtensions().join(QStringLiteral(", ")));
        return line;
    }
    if (parser.isSet(version)) {
        CommandLine line;
        line.text = VersionLine() + u'\n';
        return line;
    }

    CommandLine line;
    BatchOptions& o = line.options;
    QString error;
    QString jobsText, colorText, resolutionText, faxText, bwText, shardText, shardsText,
        compressionText;
    // The chain stops at the first option given twice, so only that one is reported.
    if (!SingleValue(parser, output, &o.outputDir, &error) ||
        !SingleValue(parser, jobs, &jobsText, &error) ||
        !SingleValue(parser, color, &colorText, &error) ||
        !SingleValue(parser, resolution, &resolutionText, &error) ||
        !SingleValue(parser, fax, &faxText, &error) || !SingleValue(parser, bw, &bwText, &error) ||
        !SingleValue(parser, report, &o.reportPath, &error) ||
        !SingleValue(parser, reportDir, &o.reportDir, &error) ||
        !SingleValue(parser, shard, &shardText, &error) ||
        !SingleValue(parser, shards, &shardsText, &error) ||
        !SingleValue(parser, mergeReports, &o.mergeDir, &error) ||
        !SingleValue(parser, filesFrom, &o.filesFrom, &error) ||
        !SingleValue(parser, compression, &compressionText, &error))
        return UsageError(error);

    // Merge mode needs nothing else: no -o and no INPUT, and it returns before any of the checks
    // below.
    if (parser.isSet(mergeReports)) {
        if (o.mergeDir.isEmpty())
            return UsageError(QStringLiteral("--merge-reports needs a folder"));
        // optionNames lists each option found, so a second entry means another option came with
        // --merge-reports, for example "--merge-reports d -q".
        const QStringList given = parser.optionNames();
        if (given.size() > 1 || !parser.positionalArguments().isEmpty())
            return UsageError(QStringLiteral("--merge-reports DIR takes no other option or INPUT"));
        line.run = true;
        return line;
    }

    if (o.outputDir.isEmpty())
        return UsageError(QStringLiteral("no output folder: give one with -o OUTPUT_DIR"));
    o.inputs = parser.positionalArguments();
    // isSet together with an empty value catches --files-from given an empty name.
    if (parser.isSet(filesFrom) && o.filesFrom.isEmpty())
        return UsageError(
            QStringLiteral("--files-from needs a file name, or - for standard input"));
    if (parser.isSet(nulSeparated) && !parser.isSet(filesFrom))
        return UsageError(
            QStringLiteral("-0 says how --files-from separates names; give "
                           "--files-from FILE with it"));
    o.nulSeparated = parser.isSet(nulSeparated);
    // INPUTs may be absent only when --files-from supplies the names.
    if (o.inputs.isEmpty() && !parser.isSet(filesFrom))
        return UsageError(
            QStringLiteral("no INPUT: name the documents or folders to convert, "
                           "or give --files-from FILE"));
    // With neither option given, o.verbosity stays as constructed.
    if (parser.isSet(quiet) && parser.isSet(verbose))
        return UsageError(QStringLiteral("-q and -v ask for less and for more; give one"));
    if (parser.isSet(quiet))
        o.verbosity = Verbosity::Quiet;
    else if (parser.isSet(verbose))
        o.verbosity = Verbosity::Verbose;
    // An empty INPUT, such as a quoted shell variable that is unset, is refused rather than
    // walked.
    for (const QString& input : std::as_const(o.inputs))
        if (input.isEmpty())
            return UsageError(QStringLiteral("an INPUT is empty"));
    // --report given with an empty name, by the same rule as --files-from.
    if (parser.isSet(report) && o.reportPath.isEmpty())
        return UsageError(QStringLiteral("--report needs a file name"));
    if (parser.isSet(reportDir) && o.reportDir.isEmpty())
        return UsageError(QStringLiteral("--report-dir needs a folder"));
    // Each option would set the report path, so only one is accepted.
    if (parser.isSet(report) && parser.isSet(reportDir))
        return UsageError(QStringLiteral("--report and --report-dir both name a report; give one"));
    if (parser.isSet(shard) && parser.isSet(shards))
        return UsageError(
            QStringLiteral("--shard K/N gives the number of shards already; leave "
                           "out --shards"));
    // ParseShard's result is stored and tested in one step; an empty result leaves its reason in
    // error.
    if (parser.isSet(shard) && !(o.shard = ParseShard(shardText, &error)))
        return UsageError(error);
    if (parser.isSet(shards)) {
        // The option's name is passed so the error message can name it.
        const auto count = ParseShardCount(shardsText, QStringLiteral("--shards"), &error);
        if (!count)
            return UsageError(error);
        o.shards = *count;
    }

    // Without --jobs, o.jobs stays as constructed, and the batch uses DefaultWorkerCount whenever
    // it is not above zero.
    if (parser.isSet(jobs)) {
        bool ok = false;
        o.jobs = jobsText.toInt(&ok);
        // The digit check refuses forms toInt would still read, such as "+4". ok refuses numbers
        // too large for an int, so "--jobs 99999999999" gives the usage error rather than a
        // wrapped value.
        const bool digits =
            !jobsText.isEmpty() && std::all_of(jobsText.cbegin(), jobsText.cend(),
                                               [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (!digits || !ok || o.jobs < 1 || o.jobs > kMaxJobs)
            return UsageError(QStringLiteral("--jobs is \"%1\"; expected a whole number of "
                                             "workers from 1 to %2")
                                  .arg(jobsText)
                                  .arg(kMaxJobs));
    }

    // Each page setting is parsed only when given; a setting left unset lets QUILLMARK_COLOR or
    // the built-in default apply, as the help text says.
    if (parser.isSet(color) && !(o.page.color = ParseColorMode(colorText.toStdString())))
        return UsageError(QStringLiteral("--color is \"%1\"; expected color, gray (or grey) or bw")
                              .arg(colorText));
    // kResolutionExpected describes the accepted form in the error, for example one number or
    // horizontal x vertical.
    if (parser.isSet(resolution) &&
        !(o.page.resolution = ParseResolution(resolutionText.toStdString())))
        return UsageError(QStringLiteral("--resolution is \"%1\"; expected %2")
                              .arg(resolutionText, QString::fromLatin1(kResolutionExpected)));
    if (parser.isSet(fax)) {
        // The coding is parsed first, then SettleFaxChoice gets the page settings by pointer, with
        // colour and resolution already in them. A false result puts its reason after the fax
        // value.
        if (!(o.page.fax = ParseFaxCoding(faxText.toStdString())))
            return UsageError(
                QStringLiteral("--fax is \"%1\"; expected g3, g3-2d or g4").arg(faxText));
        std::string why;
        if (!SettleFaxChoice(&o.page, &why))
            return UsageError(QStringLiteral("--fax is \"%1\", but %2")
                                  .arg(faxText, QString::fromStdString(why)));
    }
    if (parser.isSet(bw) && !(o.page.bw = ParseBwMethod(bwText.toStdString())))
        return UsageError(
            QStringLiteral("--bw is \"%1\"; expected auto, threshold or dither").arg(bwText));
    // Compression comes last because its check depends on the colour and fax settled above.
    if (parser.isSet(compression)) {
        std::string why;
        const auto choice = qm::ParseCompression(compressionText.toStdString(), &why);
        if (!choice)
            return UsageError(
                QStringLiteral("--compression is %1").arg(QString::fromStdString(why)));
        // Against the command line's colour and fax; the batch checks it once more against
        // the settings from the environment.
        if (!SettleCompressionChoice(o.page, *choice, &why))
            return UsageError(QStringLiteral("--compression is \"%1\", but %2")
                                  .arg(compressionText, QString::fromStdString(why)));
        // Stored as the name CompressionName gives the parsed choice, not as it was typed.
        o.compression = QString::fromStdString(qm::CompressionName(*choice));
    }
    o.skipExisting = parser.isSet(skipExisting);
    // run is set only here and at the merge return, once every check has passed.
    line.run = true;
    return line;
}
