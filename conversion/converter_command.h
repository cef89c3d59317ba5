#pragma once
// The converter's command for one document: its path, the document and the TIFF to write.

#include "run_and_wait.h"

// The converter part of the command line: the converter's path in double quotes.
QString ConverterPart(const QString& converterPath);
// The document part: a blank, the input path in quotes, a blank, the output path in quotes.
QString DocumentPart(const QString& inputPath, const QString& outputPath);

// The converter started with the two paths as its arguments, exactly as they are; the text is
// the converter part followed by the document part. Quotes, blanks, "$" or line breaks in the
// paths reach the converter unchanged and never become part of a command.
CommandLine ConverterCommand(const QString& converterPath, const QString& inputPath,
                             const QString& outputPath);
