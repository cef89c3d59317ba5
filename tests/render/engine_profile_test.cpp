#include "engine_profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <gtest/gtest.h>

#include <vector>

#include "temp_dir.h"

namespace {

std::string Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

TEST(EngineProfile, SettingsKeepDocumentsFromRunningCodeOrFetchingFiles)
{
    const std::string xml = qm::ProfileSettingsXml("7.4");
    for (const char* item : {
             "oor:name=\"DisableMacrosExecution\" oor:op=\"fuse\"><value>true</value>",
             "oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\"><value>3</value>",
             "oor:name=\"BlockUntrustedRefererLinks\" oor:op=\"fuse\"><value>true</value>",
             "oor:name=\"UseLocking\" oor:op=\"fuse\"><value>false</value>",
             "oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>7.4</value>"})
        EXPECT_NE(xml.find(item), std::string::npos) << item;
    EXPECT_EQ(qm::ProfileSettingsXml("").find("ooSetupLastVersion"), std::string::npos);
}

TEST(EngineProfile, IsWrittenOnceAndAgainWhenTheInstallChanges)
{
    TempDir dir;
    const std::string profile = dir.file("profile").toStdString();
    const QString xcu = dir.file("profile/user/registrymodifications.xcu");
    qm::PrepareProfile(profile, "7.4");
    EXPECT_NE(Read(xcu).find("<value>7.4</value>"), std::string::npos);

    dir.write("profile/user/registrymodifications.xcu", "kept");
    qm::PrepareProfile(profile, "7.4");
    EXPECT_EQ(Read(xcu), "kept");

    qm::PrepareProfile(profile, "7.5");
    EXPECT_NE(Read(xcu).find("<value>7.5</value>"), std::string::npos);
}

TEST(EngineProfile, CachedProfileLivesInAPrivateFolder)
{
    TempDir dir;
    const std::string cache = dir.file("cache/quillmark").toStdString();
    const qm::ProfileChoice choice = qm::ChooseProfile(cache, dir.mkdir("temp").toStdString(), "7.4");
    EXPECT_TRUE(choice.cached);
    EXPECT_EQ(choice.dir, cache + "/engine-profile");
    struct stat st {};
    ASSERT_EQ(stat(cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Engines running side by side each get a cached profile of their own; only when every one is
// held does an engine fall back to a fresh private profile.
TEST(EngineProfile, EachRunningEngineTakesTheNextFreeCachedProfile)
{
    TempDir dir;
    const std::string cache = dir.mkdir("cache").toStdString();
    chmod(cache.c_str(), 0700);
    const std::string temp = dir.mkdir("temp").toStdString();
    std::vector<int> held;
    const auto hold = [&](const std::string& name) {
        const int fd = open((cache + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        held.push_back(fd);
    };

    hold("engine-profile");
    qm::ProfileChoice choice = qm::ChooseProfile(cache, temp, "7.4");
    EXPECT_TRUE(choice.cached);
    EXPECT_EQ(choice.dir, cache + "/engine-profile-1");

    // The choice above keeps its lock for the life of the process; take the rest by hand.
    for (int slot = 2; slot < qm::kCachedProfileSlots; ++slot)
        hold("engine-profile-" + std::to_string(slot));
    choice = qm::ChooseProfile(cache, temp, "7.4");
    EXPECT_FALSE(choice.cached);
    EXPECT_EQ(choice.dir, temp + "/profile");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(choice.dir + "/user/registrymodifications.xcu")));
    for (const int fd : held)
        close(fd);
}

TEST(EngineProfile, RefusesACacheFolderOthersCanReach)
{
    TempDir dir;
    const std::string cache = dir.mkdir("shared-cache").toStdString();
    chmod(cache.c_str(), 0777);
    const qm::ProfileChoice choice = qm::ChooseProfile(cache, dir.mkdir("temp").toStdString(), "7.4");
    EXPECT_FALSE(choice.cached);
}

}  // namespace
