#pragma once
// Stateless path and file helpers. Paths are texts with the platform separator ("/" here,
// "\" on Windows) as the only separator and "." as the only extension separator.
// None of them shows a message.

#include <QString>

// The platform's path separator.
#ifdef _WIN32
inline constexpr QChar kPathSeparator = u'\\';
#else
inline constexpr QChar kPathSeparator = u'/';
#endif

// The user's desktop folder followed by the separator. Throws StepError when the desktop
// folder cannot be found.
QString GetSpecialFolderWithSlash();

// stat() succeeds. Never throws.
bool FileExists(const QString& path);
// stat() succeeds and says directory. Never throws.
bool FolderExists(const QString& path);

// The text helpers below stay plain text operations: QDir::cleanPath also resolves ".." and
// drops a trailing separator and the "//" network prefix, which these must keep.
// Text after the last separator (the whole text when there is none).
QString GetFileName(const QString& path);
// Text up to and including the last separator; empty when there is none.
QString GetFolderOfPath(const QString& path);
// Text before the last "." when that dot is not the first character.
QString RemoveExtension(const QString& name);
// Doubled separators collapsed in one left-to-right pass. A leading run of two or more becomes
// exactly two (the network-path prefix); a single leading separator stays single, so an
// ordinary absolute path keeps its form.
QString CollapseDoubleBackslashes(const QString& path);

// Lets pending events run, then deletes the file; never reports anything.
void DeleteFileQuietly(const QString& path);
// Deletes the file even when read-only; throws StepError on failure. By unlink rather than
// QFile::remove, whose failure does not say why.
void ForceDeleteFile(const QString& path);

// Lets pending window events run once (no-op without an application object).
void LetEventsRun();
// Lets pending window events run when they last ran more than a few milliseconds ago. Loops
// that have no fixed point to yield at call it once per item to keep the window responsive.
void LetEventsRunIfDue();
