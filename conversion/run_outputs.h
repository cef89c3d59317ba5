#pragma once
// Where a run puts each document's TIFF: the output folder as the user typed it ("~" is the
// home folder), and a name of its own for every document, so that two documents of one run
// never make one file.

#include <QString>
#include <map>

// "~" and "~/..." with the home folder in place of the "~"; any other text as it is.
QString ExpandHome(const QString& folder);

// The TIFFs of one run. The first document to want a name gets it; a different document that
// wants it later gets the first free "NAME (2).tiff", "NAME (3).tiff", ... The same document
// listed again gets the name it got before, and replaces its own result.
class RunOutputs {
public:
    // The path `input` is saved to, for the path its name asks for.
    QString claim(const QString& input, const QString& wanted);

private:
    std::map<QString, QString> claimedBy_;  // cleaned output path -> the input that has it
};

// True when both paths name one file, however spelt.
bool SameFile(const QString& a, const QString& b);
