#pragma once
// The whole batch command: reads the command line and the converter's settings from the
// environment, walks the INPUTs, converts, reports. Returns the exit status:
//   0   every document converted or was skipped (or there was none)
//   1   some document failed or could not be read, or the report could not be written
//   2   bad usage: an unknown or invalid option, a missing -o or INPUT, an invalid setting in
//       the environment, an output folder or report that cannot be created
//   128 + the signal's number (130 for Ctrl-C) when stopped by a signal

#include <QString>
#include <QStringList>

// workerProgram: QuillmarkWorker.exe, the one beside this program.
int RunBatchCommand(const QStringList& arguments, const QString& workerProgram);
