/*
 * Tests Settings on an ini file in a temporary folder. A default is used only when a key is
 * missing, either the key's own default or one the caller passes. Writes land in the file under
 * the program's group. TextToTruth accepts words in any letter case and numbers, and throws
 * StepError for anything else.
 */
#include "settings.h"
#include "error_trap.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

TEST(Settings, DefaultsApplyOnlyToMissingKeys)
{
    TempDir dir;
    Settings s(dir.file("q.ini"));
    EXPECT_FALSE(s.contains(SettingKey::Extension));
    // Built-in defaults: "doc" for Extension, "1" and "0" for the options, "" for LastFolder;
    // Text1 uses the default the caller passes.
    EXPECT_EQ(s.read(SettingKey::Extension), "doc");
    EXPECT_EQ(s.read(SettingKey::Option1), "1");
    EXPECT_EQ(s.read(SettingKey::Option2), "0");
    EXPECT_EQ(s.read(SettingKey::LastFolder), "");
    EXPECT_EQ(s.read(SettingKey::Text1, "/home/u/Desktop/"), "/home/u/Desktop/");

    // An empty string is a stored value, so later reads give "" and not the caller's default.
    s.write(SettingKey::Text1, "");
    s.write(SettingKey::Extension, "docx");
    // A second Settings on the same file sees both writes.
    Settings again(dir.file("q.ini"));
    EXPECT_TRUE(again.contains(SettingKey::Text1));
    EXPECT_EQ(again.read(SettingKey::Text1, "/home/u/Desktop/"), "");
    EXPECT_EQ(again.read(SettingKey::Extension), "docx");
}

TEST(Settings, StoredUnderTheProgramsGroup)
{
    TempDir dir;
    {
        Settings s(dir.file("q.ini"));
        s.write(SettingKey::Snapshot, "abc");
    }
    QFile f(dir.file("q.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray ini = f.readAll();
    // The group name is percent-encoded in the file, with each blank written as %20.
    EXPECT_TRUE(ini.contains("[Quillmark%20Converter%20Software]")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("Snapshot=abc"));
}

TEST(Settings, TextToTruth)
{
    const std::vector<std::pair<QString, bool>> good = {
        {"True", true}, {"False", false}, {"TRUE", true}, {"false", false},
        {"1", true},    {"0", false},     {"-1", true},   {"2.5", true}};
    for (const auto& [text, value] : good)
        EXPECT_EQ(TextToTruth(text), value) << text.toStdString();
    // An empty text and "yes" throw just as "maybe" does.
    for (const QString bad : {"maybe", "", "yes"})
        EXPECT_THROW(TextToTruth(bad), StepError) << bad.toStdString();
    EXPECT_EQ(TruthToText(true), "True");
    EXPECT_EQ(TruthToText(false), "False");
}
