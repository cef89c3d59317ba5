#include "document_types.h"

const QStringList& DocumentExtensions()
{
    // Plain text, HTML and XML are left out on purpose: a folder holds many of them that are
    // not documents (notes, logs, data), and each would become a TIFF.
    static const QStringList extensions = {
        // Word, its templates and macro-enabled variants
        QStringLiteral("doc"),
        QStringLiteral("docx"),
        QStringLiteral("docm"),
        QStringLiteral("dot"),
        QStringLiteral("dotx"),
        QStringLiteral("dotm"),
        // OpenDocument text, its template and the flat XML form
        QStringLiteral("odt"),
        QStringLiteral("ott"),
        QStringLiteral("fodt"),
        QStringLiteral("rtf"),
        // older and other word processors the engine reads
        QStringLiteral("wps"),
        QStringLiteral("wpd"),
        QStringLiteral("wri"),
        QStringLiteral("sxw"),
        QStringLiteral("stw"),
        QStringLiteral("abw"),
        QStringLiteral("zabw"),
        QStringLiteral("lwp"),
        QStringLiteral("hwp"),
    };
    return extensions;
}

QStringList DocumentNamePatterns()
{
    QStringList patterns;
    for (const QString& extension : DocumentExtensions())
        patterns.append(QStringLiteral("*.") + extension);
    return patterns;
}

bool HasDocumentExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= fileName.lastIndexOf(u'/') + 1)
        return false;
    const QString extension = fileName.mid(dot + 1).toLower();
    return DocumentExtensions().contains(extension);
}
