#pragma once
// Whether a TIFF left by an earlier run is whole: what --skip-existing takes as done.

#include <QString>

// True when the file opens as a TIFF, every page's directory reads, every strip or tile lies
// whole inside the file, and the pages are as many as their PageNumber tags say. An empty
// file, one cut short (a full disk, a killed copy) or one whose pages were not all written is
// not whole. Reads the directories only, not the pixels. *note, when given, gets the first
// page's ImageDescription: how the file was made (render/output_note.h), or empty.
bool TiffReadsBackWhole(const QString& path, QString* note = nullptr);
