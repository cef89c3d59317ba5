/*
 * Builds the converter's command for one document: the converter gets the two paths as separate
 * arguments, and a text joins the same paths, each in double quotes.
 */
#include "converter_command.h"

namespace {
const QString kQuote = QStringLiteral("\"");
const QString kBlank = QStringLiteral(" ");
}  // namespace

QString ConverterPart(const QString& converterPath) { return kQuote + converterPath + kQuote; }

QString DocumentPart(const QString& inputPath, const QString& outputPath)
{
    // For input a.doc and output a.tif this gives: blank, "a.doc", blank, "a.tif".
    return kBlank + kQuote + inputPath + kQuote + kBlank + kQuote + outputPath + kQuote;
}

CommandLine ConverterCommand(const QString& converterPath, const QString& inputPath,
                             const QString& outputPath)
{
    return CommandLine {converterPath,
                        {inputPath, outputPath},
                        ConverterPart(converterPath) + DocumentPart(inputPath, outputPath)};
}
