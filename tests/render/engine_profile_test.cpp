/*
 * Tests how the office engine's profile is prepared and chosen: the settings
 * qm::ProfileSettingsXml writes, when qm::PrepareProfile keeps a profile or builds it afresh, and
 * where qm::ChooseProfile puts it. Profile tests prepare a profile, then replace its settings file
 * with one the engine rewrote, edited or damaged. They call PrepareProfile again and check whether
 * the file and the engine's other files survive. Choice tests hold flock locks on slot files to
 * steer which cached slot is taken. They also check that the cache folder's permissions decide
 * whether caching is used at all.
 */
#include "engine_profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QFile>

#include <algorithm>
#include <functional>
#include <sstream>
#include <vector>

#include "temp_dir.h"

namespace {

// Returns the file's contents, or an empty string when it cannot be opened, so a missing file
// reads the same as an empty one.
std::string Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

TEST(EngineProfile, SettingsKeepDocumentsFromRunningCodeOrFetchingFiles)
{
    // Each item is searched as exact text, so its name, the fuse operation and its value must be
    // written together in this form.
    const std::string xml = qm::ProfileSettingsXml("7.4");
    for (const char* item :
         {"oor:name=\"DisableMacrosExecution\" oor:op=\"fuse\"><value>true</value>",
          "oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\"><value>3</value>",
          "oor:name=\"BlockUntrustedRefererLinks\" oor:op=\"fuse\"><value>true</value>",
          "oor:name=\"UseLocking\" oor:op=\"fuse\"><value>false</value>",
          "oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>7.4</value>"})
        EXPECT_NE(xml.find(item), std::string::npos) << item;
    // With no version given, the version item is left out.
    EXPECT_EQ(qm::ProfileSettingsXml("").find("ooSetupLastVersion"), std::string::npos);
}

// Splits on newlines and drops them. Joined puts a newline after every line, so text that ends in
// one comes back unchanged.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Our settings as the engine leaves them when it rewrites the file on a clean exit: the same
// items in another order, with items of its own among them.
std::string RewrittenByTheEngine(const std::string& ours)
{
    std::vector<std::string> lines = Lines(ours);
    // The first two lines and the last stay in place, and only the items between them are
    // reversed. The rows below likewise insert at index 2 and before the last line.
    std::reverse(lines.begin() + 2, lines.end() - 1);
    // An item of the engine's own, placed among ours after the reversal.
    lines.insert(lines.begin() + 4,
                 "<item oor:path=\"/org.openoffice.Setup/L10N\"><prop oor:name=\"ooLocale\" "
                 "oor:op=\"fuse\"><value>en-US</value></prop></item>");
    lines.insert(lines.end() - 1,
                 "<item oor:path=\"/org.openoffice.Office.Views/Windows\"><node "
                 "oor:name=\"SplitWindow0\" oor:op=\"replace\"><prop oor:name=\"Visible\" "
                 "oor:op=\"fuse\"><value xsi:nil=\"true\"/></prop><node oor:name=\"UserData\">"
                 "<prop oor:name=\"UserItem\" oor:op=\"fuse\" oor:type=\"xs:string\"><value>"
                 "V1,2,0</value></prop></node></node></item>");
    return Joined(lines);
}

TEST(EngineProfile, IsWrittenOnceAndAgainWhenTheInstallChanges)
{
    TempDir dir;
    const std::string profile = dir.file("profile").toStdString();
    const QString xcu = dir.file("profile/user/registrymodifications.xcu");
    // The profile folder does not exist yet; the settings are written into it with the version
    // given.
    qm::PrepareProfile(profile, "7.4");
    EXPECT_NE(Read(xcu).find("<value>7.4</value>"), std::string::npos);

    // The engine's rewrite of the same settings for the same version must be kept byte for byte,
    // so order and extra items do not count as damage.
    const std::string rewritten = RewrittenByTheEngine(Read(xcu));
    dir.write("profile/user/registrymodifications.xcu", QByteArray::fromStdString(rewritten));
    qm::PrepareProfile(profile, "7.4");
    EXPECT_EQ(Read(xcu), rewritten);

    // A new version writes the settings again.
    qm::PrepareProfile(profile, "7.5");
    EXPECT_NE(Read(xcu).find("<value>7.5</value>"), std::string::npos);
}

// A ready profile whose settings file the engine would not read as we wrote it is built
// afresh at the next start, with nothing kept that the engine wrote while it ran without our
// settings. The engine drops everything after the first element it cannot parse.
TEST(EngineProfile, DamagedSettingsRebuildTheProfile)
{
    const std::string ours = qm::ProfileSettingsXml("7.4");
    const std::string macrosOff =
        "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop "
        "oor:name=\"DisableMacrosExecution\" oor:op=\"fuse\"><value>true</value></prop></item>";
    // The edits below find this item as a whole line with std::find, so it must be among our
    // settings.
    ASSERT_NE(ours.find(macrosOff), std::string::npos);
    // Builds the engine-rewritten settings for 7.4 and applies one edit to their lines.
    const auto edited = [](std::function<void(std::vector<std::string>&)> edit) {
        std::vector<std::string> lines = Lines(RewrittenByTheEngine(qm::ProfileSettingsXml("7.4")));
        edit(lines);
        return Joined(lines);
    };
    std::string macrosOn = macrosOff;
    // The same item with its value flipped: the first "true", four letters, becomes "false".
    macrosOn.replace(macrosOn.find("true"), 4, "false");
    const std::string intact = RewrittenByTheEngine(ours);

    struct Row {
        const char* name;
        std::string xcu;
        bool rebuilt;
    };
    // Only the intact rewrite is kept. Every other row loses, changes, repeats or hides one of our
    // items, or is no settings file at all.
    const Row rows[] = {
        {"intact, as the engine rewrites it", intact, false},
        {"garbage", "garbage\n", true},
        {"empty", "", true},
        {"cut short", intact.substr(0, intact.size() / 2), true},
        {"one of our items missing", edited([&](auto& lines) {
             lines.erase(std::find(lines.begin(), lines.end(), macrosOff));
         }),
         true},
        {"one of ours with another value",
         edited([&](auto& lines) { *std::find(lines.begin(), lines.end(), macrosOff) = macrosOn; }),
         true},
        {"one of ours set again with another value",
         edited([&](auto& lines) { lines.insert(lines.end() - 1, macrosOn); }), true},
        {"an unfinished element before ours", edited([](auto& lines) {
             // Left open, this element is where the engine's reading stops, so every one of our
             // items after it would be dropped.
             lines.insert(lines.begin() + 2, "<item oor:path=\"/x\"><prop oor:name=\"y\"");
         }),
         true},
        {"the list closed before ours",
         edited([](auto& lines) { lines.insert(lines.begin() + 2, "</oor:items>"); }), true},
        {"ours inside a comment", edited([](auto& lines) {
             // The comment opens after the first two lines and closes before the last, so every
             // item sits inside it.
             lines.insert(lines.begin() + 2, "<!--");
             lines.insert(lines.end() - 1, "-->");
         }),
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own folder and a ready profile before its settings are swapped in.
        TempDir dir;
        const std::string profile = dir.file("profile").toStdString();
        qm::PrepareProfile(profile, "7.4");
        dir.write("profile/user/registrymodifications.xcu", QByteArray::fromStdString(row.xcu));
        // Something the engine wrote into the profile meanwhile.
        const QString engineFile = dir.write("profile/user/basic/Standard/Module1.xba", "macro");

        // The settings were swapped in after the profile was ready, so this second call alone
        // decides between keeping it and rebuilding.
        qm::PrepareProfile(profile, "7.4");

        // Rebuilt settings are exactly ours, with none of the engine's extra items; kept settings
        // stay untouched.
        EXPECT_EQ(Read(dir.file("profile/user/registrymodifications.xcu")),
                  row.rebuilt ? ours : row.xcu);
        // A rebuild removes the engine's file along with the old profile; a kept profile still has
        // it.
        EXPECT_EQ(QFile::exists(engineFile), !row.rebuilt);
        // Once rebuilt, the profile is ready again and kept as it is.
        if (row.rebuilt) {
            dir.write("profile/user/registrymodifications.xcu", QByteArray::fromStdString(intact));
            qm::PrepareProfile(profile, "7.4");
            EXPECT_EQ(Read(dir.file("profile/user/registrymodifications.xcu")), intact);
        }
    }
}

TEST(EngineProfile, CachedProfileLivesInAPrivateFolder)
{
    TempDir dir;
    const std::string cache = dir.file("cache/quillmark").toStdString();
    // The cache folder does not exist yet. ChooseProfile creates it and takes the first slot,
    // engine-profile, with no number.
    const qm::ProfileChoice choice =
        qm::ChooseProfile(cache, dir.mkdir("temp").toStdString(), "7.4");
    EXPECT_TRUE(choice.cached);
    EXPECT_EQ(choice.dir, cache + "/engine-profile");
    struct stat st {};
    ASSERT_EQ(stat(cache.c_str(), &st), 0);
    // Only the owner may read, write or enter the cache folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Engines running side by side each get a cached profile of their own; only when every one is
// held does an engine fall back to a fresh private profile.
TEST(EngineProfile, EachRunningEngineTakesTheNextFreeCachedProfile)
{
    TempDir dir;
    const std::string cache = dir.mkdir("cache").toStdString();
    // Made private first, since a cache folder others can reach is refused, as the last test
    // shows.
    chmod(cache.c_str(), 0700);
    const std::string temp = dir.mkdir("temp").toStdString();
    std::vector<int> held;
    // Takes a slot's lock as another engine would. flock locks belong to the open file, so this
    // descriptor conflicts with ChooseProfile's own even within one process. An ASSERT inside the
    // lambda returns from the lambda only.
    const auto hold = [&](const std::string& name) {
        const int fd = open((cache + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        held.push_back(fd);
    };

    // With the unnumbered slot held, the next one, engine-profile-1, is chosen.
    hold("engine-profile");
    qm::ProfileChoice choice = qm::ChooseProfile(cache, temp, "7.4");
    EXPECT_TRUE(choice.cached);
    EXPECT_EQ(choice.dir, cache + "/engine-profile-1");

    // The choice above keeps its lock for the life of the process; take the rest by hand.
    for (int slot = 2; slot < qm::kCachedProfileSlots; ++slot)
        hold("engine-profile-" + std::to_string(slot));
    // Every slot from 0 to kCachedProfileSlots − 1 is now held. The choice falls back to a profile
    // under the temp folder, which still gets its settings file.
    choice = qm::ChooseProfile(cache, temp, "7.4");
    EXPECT_FALSE(choice.cached);
    EXPECT_EQ(choice.dir, temp + "/profile");
    EXPECT_TRUE(
        QFile::exists(QString::fromStdString(choice.dir + "/user/registrymodifications.xcu")));
    // Closing the descriptors releases the locks taken by hand.
    for (const int fd : held)
        close(fd);
}

TEST(EngineProfile, RefusesACacheFolderOthersCanReach)
{
    TempDir dir;
    const std::string cache = dir.mkdir("shared-cache").toStdString();
    // Open to everyone, so the cached profile is refused.
    chmod(cache.c_str(), 0777);
    const qm::ProfileChoice choice =
        qm::ChooseProfile(cache, dir.mkdir("temp").toStdString(), "7.4");
    EXPECT_FALSE(choice.cached);
}

}  // namespace
