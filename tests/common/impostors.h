#pragma once
// Files that are not documents, or documents too damaged to read, under documents' names: each
// with a part of the reason the converter must give when it refuses it. Made here, small, from
// a fixed seed; the same table runs through the library and through quillmark-batch.
#include <QByteArray>
#include <QString>

#include <vector>

struct Impostor {
    QString name;
    QByteArray bytes;
    QString reason;  // found in the refusal's message
};

std::vector<Impostor> Impostors();
