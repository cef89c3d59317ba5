#pragma once
// The files this program carries inside itself, of the resource type "CUSTOM": 101 the
// converter, 102 the document library it loads from its own folder, 103 the conversion
// worker, which loads the same library and converts many documents with one engine.

#include <QByteArray>
#include <QString>

inline constexpr int kConverterPayload = 101;
inline constexpr int kLibraryPayload = 102;
inline constexpr int kWorkerPayload = 103;

// The file name each payload is written under, side by side in one folder.
QString PayloadFileName(int id);

// The payload's bytes, without a copy. Throws StepError when this build carries no such
// payload (the converter or the library was not built with it).
QByteArray LoadPayload(int id);
