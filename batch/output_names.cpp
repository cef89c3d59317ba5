/*
 * Gives each document its TIFF path below OUTPUT_DIR in two passes. The first pass gives the plain
 * name to each document whose name is free of earlier documents and of the output tree's folders.
 * The second pass gives each clashing document, in walk order, the first numbered name that no
 * document or folder has, with a note saying why. All plain names are taken before any numbered
 * one, so a numbered name never takes a later document's plain name.
 */
#include "output_names.h"

#include <QHash>
#include <QSet>

namespace {

QString Stem(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot is not an extension: ".docx" keeps its whole name as the stem, and "a.b.doc"
    // gives "a.b".
    return dot > 0 ? name.left(dot) : name;
}

QString InFolder(const QString& folder, const QString& name)
{
    return folder.isEmpty() ? name : folder + u'/' + name;
}

QString Printable(QString text)
{
    // Control characters become "?", so a note naming a path stays on one line.
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'?';
    return text;
}

}  // namespace

std::vector<PlannedOutput> PlanOutputs(const QString& outputDir,
                                       const std::vector<FoundDocument>& documents)
{
    // Folders of the output tree are taken too: a TIFF named like one could not be written.
    QSet<QString> folders;
    for (const FoundDocument& d : documents) {
        QString folder = d.relativeFolder;
        // Every ancestor of a document's folder is added: "a/b/c" adds "a/b/c", "a/b" and "a".
        // Stopping at one already seen is enough, because its ancestors were added with it.
        while (!folder.isEmpty() && !folders.contains(folder)) {
            folders.insert(folder);
            const qsizetype slash = folder.lastIndexOf(u'/');
            folder = slash < 0 ? QString() : folder.left(slash);
        }
    }

    std::vector<QString> relative(documents.size());
    QHash<QString, size_t> owner;  // relative output -> the document that has it
    std::vector<size_t> clashing;
    for (size_t i = 0; i < documents.size(); ++i) {
        const FoundDocument& d = documents[i];
        const QString plain = InFolder(d.relativeFolder, Stem(d.name) + QStringLiteral(".tiff"));
        if (owner.contains(plain) || folders.contains(plain)) {
            clashing.push_back(i);
        } else {
            owner.insert(plain, i);
            relative[i] = plain;
        }
    }

    std::vector<PlannedOutput> planned(documents.size());
    const QString base = outputDir.endsWith(u'/') ? outputDir : outputDir + u'/';
    for (const size_t i : clashing) {
        const FoundDocument& d = documents[i];
        const QString plain = InFolder(d.relativeFolder, Stem(d.name) + QStringLiteral(".tiff"));
        QString candidate;
        for (int n = 2;; ++n) {
            candidate =
                InFolder(d.relativeFolder, QStringLiteral("%1 (%2).tiff").arg(Stem(d.name)).arg(n));
            if (!owner.contains(candidate) && !folders.contains(candidate))
                break;
        }
        owner.insert(candidate, i);
        relative[i] = candidate;
        const auto first = owner.constFind(plain);
        const QString reason =
            first != owner.cend()
                ? QStringLiteral("\"%1\" makes it too").arg(Printable(documents[*first].path))
                : QStringLiteral("a folder of the output has that name");
        planned[i].clashNote = QStringLiteral("\"%1\" would make \"%2\", but %3; written as \"%4\"")
                                   .arg(Printable(d.path), Printable(base + plain), reason,
                                        Printable(base + candidate));
    }
    for (size_t i = 0; i < documents.size(); ++i)
        planned[i].output = base + relative[i];
    return planned;
}
