/*
 * Keeps a scrambled list of the files in the program's Samples folder in the settings and adds
 * them to the document list. RecordSampleFiles lists the folder, joins the full paths with "|" and
 * stores them through EncodeWithKey. RecordedSampleFiles reverses this with DecodeWithKey and the
 * same key. LoadSampleFiles then appends the recorded paths that still exist and are not listed
 * yet. The scrambling adds each UTF-8 byte to a key byte, cycling through the key and wrapping
 * within codes 1 to 255, so every scrambled character fits Latin-1.
 */
#include "samples.h"

#include "error_trap.h"
#include "folder_scan.h"
#include "paths.h"
#include "program_context.h"

#include <QTreeWidget>

namespace {

// Codes run from 1 to 255; 255 wraps to 0 and back, so adding and subtracting the key are
// exact inverses on that range.
constexpr int kTop = 255;

// Both directions take the key byte at i % k.size(), which needs at least one byte; an empty key
// is refused here, before any division by zero.
QByteArray keyBytes(const QString& key)
{
    const QByteArray bytes = key.toUtf8();
    if (bytes.isEmpty())
        throw StepError(QStringLiteral("The scrambling key is empty."));
    return bytes;
}

QString samplesFolder(const ProgramContext& ctx)
{
    return ctx.programFolder + kPathSeparator + QStringLiteral("Samples");
}

}  // namespace

QString EncodeWithKey(const QString& text, const QString& key)
{
    const QByteArray k = keyBytes(key);
    const QByteArray plain = text.toUtf8();
    QByteArray out(plain.size(), '\0');
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const int c = static_cast<unsigned char>(plain[i]);
        // A NUL byte could not be told apart after scrambling, because the codes 1 to 255 are the
        // only ones the round trip keeps.
        if (c == 0)
            throw StepError(QStringLiteral("A text to scramble holds the character NUL."));
        // Example: byte 200 with key byte 100 gives 300, which is above 255, so it becomes 45;
        // decoding 45 less 100 gives -55, which is below 1, so it becomes 200 again.
        int v = c + static_cast<unsigned char>(k[i % k.size()]);
        if (v > kTop)
            v -= kTop;
        out[i] = static_cast<char>(v);
        LetEventsRun();
    }
    // Every code here is 1 to 255, so fromLatin1 keeps one character per byte, and DecodeWithKey's
    // toLatin1 gets the same bytes back.
    return QString::fromLatin1(out);
}

QString DecodeWithKey(const QString& text, const QString& key)
{
    const QByteArray k = keyBytes(key);
    const QByteArray scrambled = text.toLatin1();
    QByteArray out(scrambled.size(), '\0');
    for (qsizetype i = 0; i < scrambled.size(); ++i) {
        int v =
            static_cast<unsigned char>(scrambled[i]) - static_cast<unsigned char>(k[i % k.size()]);
        if (v < 1)
            v += kTop;
        out[i] = static_cast<char>(v);
        LetEventsRun();
    }
    return QString::fromUtf8(out);
}

void RecordSampleFiles(ProgramContext& ctx)
{
    const QString folder = samplesFolder(ctx);
    QStringList paths;
    for (const QString& name : ListFilesInFolder(folder, QStringLiteral("*.*")))
        paths << folder + kPathSeparator + name;
    const QString plain = paths.join(QLatin1Char('|'));
    ctx.settings.write(SettingKey::Snapshot, EncodeWithKey(plain, QString::fromLatin1(kSampleKey)));
}

bool IsPathInList(const QTreeWidget& list, const QString& path)
{
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->text(0) == path)
            return true;
    return false;
}

QStringList RecordedSampleFiles(const ProgramContext& ctx)
{
    const QString plain = DecodeWithKey(ctx.settings.read(SettingKey::Snapshot, QString()),
                                        QString::fromLatin1(kSampleKey));
    // An empty setting decodes to an empty text, which split would turn into one empty path; that
    // is why the check comes first.
    return plain.isEmpty() ? QStringList() : plain.split(QLatin1Char('|'));
}

void LoadSampleFiles(ProgramContext& ctx, QTreeWidget& list)
{
    // Paths gone from disk and rows already listed are skipped, so a second load adds nothing
    // twice.
    for (const QString& item : RecordedSampleFiles(ctx))
        if (FileExists(item) && !IsPathInList(list, item))
            list.addTopLevelItem(new QTreeWidgetItem(QStringList {item}));

    if (ctx.prompts.question(
            QStringLiteral("Would you like this software to open the folder where these sample "
                           "files are stored (so that you can view them before working with "
                           "them)?")))
        ctx.prompts.openFolder(samplesFolder(ctx) + kPathSeparator);
}

void PushButton5_Click(ProgramContext& ctx, QTreeWidget& list)
{
    ErrorTrap trap(ctx.prompts, QStringLiteral("Quillmark2021/08/31.Form1.PushButton5_Click"));
    trap.step(100, [&] { LoadSampleFiles(ctx, list); });
}
