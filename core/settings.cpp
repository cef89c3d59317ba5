/*
 * Maps each SettingKey to its stored name and default through one table, and reads and writes text
 * values under the program's group in a QSettings INI store. Reads fall back to the table's
 * default only for absent keys. Writes are flushed at once. TextToTruth and TruthToText convert
 * yes/no values to and from text.
 */
#include "settings.h"

#include "error_trap.h"

#include <QSettings>
#include <array>

namespace {

constexpr auto kGroup = "Quillmark Converter Software";

// The array size must match the entries listed. InfoOf finds a key by scanning this table, so a
// key left out of it reaches the throw below.
const std::array<SettingInfo, 13> kTable {{
    {SettingKey::Text1, "Text1", nullptr},
    {SettingKey::Option1, "Option1", "1"},
    {SettingKey::Option2, "Option2", "0"},
    {SettingKey::Extension, "Extension", "doc"},
    {SettingKey::LastFolder, "LastFolder", ""},
    {SettingKey::LastFolderDot, "LastFolderDot", nullptr},
    {SettingKey::Snapshot, "Snapshot", ""},
    {SettingKey::Workers, "Workers", "0"},
    {SettingKey::ColorMode, "ColorMode", "color"},
    {SettingKey::Resolution, "Resolution", "200"},
    {SettingKey::Fax, "Fax", ""},
    {SettingKey::FailureReport, "FailureReport", "False"},
    {SettingKey::BlackAndWhite, "BlackAndWhite", "auto"},
}};

QString keyPath(SettingKey key)
{
    // Example: Extension becomes "Quillmark Converter Software/Extension".
    return QString::fromLatin1(kGroup) + QLatin1Char('/') + QLatin1String(InfoOf(key).name);
}

}  // namespace

const SettingInfo& InfoOf(SettingKey key)
{
    for (const auto& info : kTable)
        if (info.key == key)
            return info;
    // Raised as StepError so that a guarded step reports it like any other step failure.
    throw StepError(QStringLiteral("Unknown setting"));
}

Settings::Settings()
    : store_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                         QStringLiteral("Orvendal")))
{}

Settings::Settings(const QString& iniFile)
    : store_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{}

Settings::~Settings() = default;

bool Settings::contains(SettingKey key) const { return store_->contains(keyPath(key)); }

QString Settings::read(SettingKey key) const
{
    const char* fallback = InfoOf(key).fallback;
    return read(key, fallback ? QString::fromUtf8(fallback) : QString());
}

QString Settings::read(SettingKey key, const QString& fallback) const
{
    const QVariant value = store_->value(keyPath(key));
    // Only an absent key is invalid; a key stored as empty text returns that empty text, not the
    // fallback.
    if (!value.isValid())
        return fallback;
    return value.toString();
}

void Settings::write(SettingKey key, const QString& value)
{
    store_->setValue(keyPath(key), value);
    // Flushed before the status is checked, so a store that cannot be written fails at this call
    // rather than later.
    store_->sync();
    if (store_->status() != QSettings::NoError)
        throw StepError(QStringLiteral("Could not save the setting %1 to %2.")
                            .arg(QLatin1String(InfoOf(key).name), store_->fileName()));
}

QString Settings::fileName() const { return store_->fileName(); }

bool TextToTruth(const QString& text)
{
    // Worked cases: " TRUE " gives true, "0.0" gives false, "2" gives true, and "yes" throws.
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (!ok)
        throw StepError(QStringLiteral("Type mismatch"));
    return number != 0.0;
}

QString TruthToText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }
