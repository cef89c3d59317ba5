#pragma once
// The sample documents that ship in "Samples" beside the program: recorded once, scrambled,
// in the settings, and added to the document list on request.

#include <QString>
#include <QStringList>

struct ProgramContext;
class QTreeWidget;

// Scrambles the UTF-8 bytes of `text` with the bytes of `key`, cycling through the key:
// each byte b (1 to 255) becomes b + k, less 255 above 255. The result has one character per
// byte, each with code 1 to 255. Throws StepError for a NUL character or an empty key.
QString EncodeWithKey(const QString& text, const QString& key);
// The inverse: DecodeWithKey(EncodeWithKey(t, k), k) == t for every text without NUL.
// Characters above code 255 count as "?"; the bytes are read back as UTF-8.
QString DecodeWithKey(const QString& text, const QString& key);

// The key of the recorded sample list.
inline constexpr auto kSampleKey = "marigold";

// Records the full paths of all files in the program folder's "Samples", joined by "|" and
// scrambled, as the setting Snapshot (empty text when there are none).
void RecordSampleFiles(ProgramContext& ctx);

// The recorded full paths, in the order they were recorded; empty when none are.
QStringList RecordedSampleFiles(const ProgramContext& ctx);

// True when some row's text equals `path` exactly (case-sensitive).
bool IsPathInList(const QTreeWidget& list, const QString& path);

// Appends each recorded sample that exists and is not listed yet, then offers to open the
// sample folder.
void LoadSampleFiles(ProgramContext& ctx, QTreeWidget& list);

// "Load Sample/Example Files": LoadSampleFiles under the error trap of
// "Quillmark2021/08/31.Form1.PushButton5_Click".
void PushButton5_Click(ProgramContext& ctx, QTreeWidget& list);
