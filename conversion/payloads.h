#pragma once
// The files this program carries inside itself, of the resource type "CUSTOM": 102 the
// document library, 103 the conversion worker, which loads the library from its own folder
// and converts many documents with one engine. The converter for scripts (101) is installed
// beside them but not carried: the run never starts it.

#include <QByteArray>
#include <QString>

inline constexpr int kLibraryPayload = 102;
inline constexpr int kWorkerPayload = 103;

// The file name each payload is written under, side by side in one folder.
QString PayloadFileName(int id);

// The payload's bytes, without a copy. Throws StepError when this build carries no such
// payload (the converter or the library was not built with it).
QByteArray LoadPayload(int id);
