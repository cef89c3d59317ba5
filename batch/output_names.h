#pragma once
// Where each document's TIFF goes: OUTPUT_DIR, the document's folder below its INPUT folder,
// and its name with ".tiff" in place of its extension. Every part of that path comes from a
// folder entry's name (never "." or "..", never holding "/"), so it stays below OUTPUT_DIR.
//
// Two documents that would make the same TIFF both keep theirs: the first in walk order keeps
// the plain name, each later one gets the first free "NAME (2).tiff", "NAME (3).tiff", ...
// A plain name is never given to a clashing document while another document would have it
// without a clash, so "b (2).docx" keeps "b (2).tiff" beside b.doc and b.docx.

#include <QString>
#include <vector>

#include "input_walk.h"

struct PlannedOutput {
    QString output;     // below OUTPUT_DIR as it was given, in the document's relativeFolder
    QString clashNote;  // empty unless the name had to change: why, naming both documents
};

// One entry per document, in the same order.
std::vector<PlannedOutput> PlanOutputs(const QString& outputDir,
                                       const std::vector<FoundDocument>& documents);
