#pragma once
// The program's persisted settings: every key declared once, with its default.
// All values are text, stored per user under the organisation "Orvendal" in the group
// "Quillmark Converter Software". Each value is written when it changes, never at exit.

#include <QString>
#include <memory>

class QSettings;

enum class SettingKey {
    Text1,
    Option1,
    Option2,
    Extension,
    LastFolder,
    LastFolderDot,
    Snapshot,
    Workers,        // conversion workers at once; "0" or missing: one per core
    ColorMode,      // "color", "gray" or "bw"
    Resolution,     // dots per inch: one value ("200") or horizontal x vertical ("204x196")
    Fax,            // "" for none, "g3" or "g4": black-and-white fax pages at 204x196 or 204x98
    FailureReport,  // "True": a run writes the list of its failures into a file beside its results
    BlackAndWhite,  // "auto", "threshold" or "dither": how black-and-white and fax pages come to
                    // one bit a pixel (render/bilevel.h)
};

struct SettingInfo {
    SettingKey key;
    const char* name;
    // Text used when the key is absent; nullptr where the reader supplies it (Text1: the
    // desktop folder) or where nothing ever reads the key (LastFolderDot).
    const char* fallback;
};

const SettingInfo& InfoOf(SettingKey key);

class Settings {
public:
    // The user's own store.
    Settings();
    // A store in the given INI file (tests, portable use).
    explicit Settings(const QString& iniFile);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    bool contains(SettingKey key) const;
    // The stored text, or the table's default when the key is absent. An existing key is
    // returned as stored, even when empty.
    QString read(SettingKey key) const;
    QString read(SettingKey key, const QString& fallback) const;
    void write(SettingKey key, const QString& value);

    QString fileName() const;

private:
    std::unique_ptr<QSettings> store_;
};

// "True"/"False" in any letter case, or a number (0 false, anything else true); any other
// text throws StepError("Type mismatch").
bool TextToTruth(const QString& text);
QString TruthToText(bool value);
