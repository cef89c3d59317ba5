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
    line.text = QStringLiteral("quillmark-batch: %1\n%2\n").arg(message, UsageLine());
    return line;
}

// The value of an option that takes one; given twice is an error rather than "the last wins".
bool SingleValue(const QCommandLineParser& parser, const QCommandLineOption& option,
                 QString* value, QString* error)
{
    const QStringList values = parser.values(option);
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
    return QStringLiteral(
        "Usage: quillmark-batch [--jobs N] [--color color|gray|bw] [--resolution R] "
        "[--report FILE] [--skip-existing] -o OUTPUT_DIR INPUT...");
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
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Folder the TIFF files are written to."),
                                    QStringLiteral("OUTPUT_DIR"));
    const QCommandLineOption jobs({QStringLiteral("j"), QStringLiteral("jobs")},
                                  QStringLiteral("Documents converted at once (default: one per "
                                                 "core)."),
                                  QStringLiteral("N"));
    const QCommandLineOption color(QStringLiteral("color"),
                                   QStringLiteral("color, gray or bw (default: "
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
        QStringLiteral("Skips documents whose TIFF exists and is newer than the document."));
    parser.addOptions({help, output, jobs, color, resolution, report, skipExisting});
    parser.addPositionalArgument(QStringLiteral("INPUT"),
                                 QStringLiteral("A document, or a folder of documents."),
                                 QStringLiteral("INPUT..."));

    if (!parser.parse(arguments))
        return UsageError(parser.errorText());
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
                        "document, as for Quillmark.exe.\n\nExit status: 0 every document "
                        "converted or skipped (or none found), 1 some failed, 2 bad usage, "
                        "130 stopped by Ctrl-C (128 + the signal).\n")
                        .arg(DocumentExtensions().join(QStringLiteral(", ")));
        return line;
    }

    CommandLine line;
    BatchOptions& o = line.options;
    QString error;
    QString jobsText, colorText, resolutionText;
    if (!SingleValue(parser, output, &o.outputDir, &error) ||
        !SingleValue(parser, jobs, &jobsText, &error) ||
        !SingleValue(parser, color, &colorText, &error) ||
        !SingleValue(parser, resolution, &resolutionText, &error) ||
        !SingleValue(parser, report, &o.reportPath, &error))
        return UsageError(error);

    if (o.outputDir.isEmpty())
        return UsageError(QStringLiteral("no output folder: give one with -o OUTPUT_DIR"));
    o.inputs = parser.positionalArguments();
    if (o.inputs.isEmpty())
        return UsageError(QStringLiteral("no INPUT: name the documents or folders to convert"));
    for (const QString& input : std::as_const(o.inputs))
        if (input.isEmpty())
            return UsageError(QStringLiteral("an INPUT is empty"));
    if (parser.isSet(report) && o.reportPath.isEmpty())
        return UsageError(QStringLiteral("--report needs a file name"));

    if (parser.isSet(jobs)) {
        bool ok = false;
        o.jobs = jobsText.toInt(&ok);
        const bool digits = !jobsText.isEmpty() &&
                            std::all_of(jobsText.cbegin(), jobsText.cend(),
                                        [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (!digits || !ok || o.jobs < 1 || o.jobs > kMaxJobs)
            return UsageError(QStringLiteral("--jobs is \"%1\"; expected a whole number of "
                                             "workers from 1 to %2")
                                  .arg(jobsText)
                                  .arg(kMaxJobs));
    }

    std::string ignored;
    if (parser.isSet(color)) {
        if (!ParseColorMode(colorText.toStdString(), &ignored))
            return UsageError(QStringLiteral("--color is \"%1\"; expected color, gray or bw")
                                  .arg(colorText));
        o.color = colorText.toLower();
    }
    if (parser.isSet(resolution)) {
        const auto dpi = ParseResolution(resolutionText.toStdString(), &ignored);
        if (!dpi)
            return UsageError(QStringLiteral("--resolution is \"%1\"; expected dots per inch "
                                             "from 50 to 600, one value (\"300\") or "
                                             "horizontal x vertical (\"204x196\")")
                                  .arg(resolutionText));
        o.xDpi = dpi->x_dpi;
        o.yDpi = dpi->y_dpi;
    }
    o.skipExisting = parser.isSet(skipExisting);
    line.run = true;
    return line;
}
