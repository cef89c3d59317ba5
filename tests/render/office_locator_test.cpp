/*
 * Tests how LocateOffice finds an office installation's program folder. An override, naming either
 * the install or its program folder, is used when given. A wrong override is reported as an error
 * rather than replaced by a standard folder. Without an override, the first standard folder that
 * holds an install is taken. Also checks that SortNewestFirst orders /opt installs by version, and
 * that InstalledOfficeVersion reads the version from the registry file.
 */
#include "office_locator.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

// A folder that looks like an installation's program folder.
QString FakeProgramFolder(const TempDir& dir, const QString& name)
{
    // One library file under program/ is enough for the locator to accept the folder; the install
    // root is returned.
    dir.write(name + "/program/libmergedlo.so");
    return dir.file(name);
}

TEST(OfficeLocator, OverrideMayNameTheInstallOrItsProgramFolder)
{
    TempDir dir;
    const std::string root = FakeProgramFolder(dir, "office").toStdString();
    EXPECT_EQ(qm::LocateOffice(root.c_str(), {}).program_dir, root + "/program");
    // A trailing slash on the program folder gives the same result.
    EXPECT_EQ(qm::LocateOffice((root + "/program/").c_str(), {}).program_dir, root + "/program");
}

TEST(OfficeLocator, WrongOverrideIsAnErrorNotAFallback)
{
    TempDir dir;
    const std::string standard = FakeProgramFolder(dir, "standard").toStdString() + "/program";
    const qm::OfficeLocation found =
        qm::LocateOffice(dir.mkdir("empty").toStdString().c_str(), {standard});
    EXPECT_TRUE(found.program_dir.empty());
    EXPECT_NE(found.error.find("QUILLMARK_OFFICE_DIR"), std::string::npos) << found.error;
}

TEST(OfficeLocator, TakesTheFirstStandardFolderThatHoldsAnInstall)
{
    TempDir dir;
    const std::string second = FakeProgramFolder(dir, "second").toStdString() + "/program";
    // Both an empty string and nullptr count as no override.
    EXPECT_EQ(qm::LocateOffice("", {dir.file("missing").toStdString(), second}).program_dir,
              second);
    const qm::OfficeLocation none = qm::LocateOffice(nullptr, {dir.file("missing").toStdString()});
    EXPECT_TRUE(none.program_dir.empty());
    EXPECT_NE(none.error.find("not installed"), std::string::npos);
}

TEST(OfficeLocator, NewestOptInstallComesFirstByVersionNotByText)
{
    // Comparing as text would put "7.10" before "7.6" and "24" before "7"; the expected order
    // compares the numbers instead.
    std::vector<std::string> dirs = {"/opt/libreoffice7.6/program", "/opt/libreoffice24.8/program",
                                     "/opt/libreoffice7.10/program",
                                     "/opt/libreoffice24.2/program"};
    qm::SortNewestFirst(&dirs);
    EXPECT_EQ(dirs, (std::vector<std::string> {
                        "/opt/libreoffice24.8/program", "/opt/libreoffice24.2/program",
                        "/opt/libreoffice7.10/program", "/opt/libreoffice7.6/program"}));
}

TEST(OfficeLocator, ReadsTheInstalledVersion)
{
    TempDir dir;
    FakeProgramFolder(dir, "office");
    // The first ooSetupVersion entry has an empty value, so the reader must pass it and take 7.4
    // from the next entry, past a line break.
    dir.write("office/share/registry/main.xcd",
              "<prop oor:name=\"ooSetupVersion\" oor:type=\"xs:string\"><value/></prop>"
              "<prop oor:name=\"ooSetupVersion\">\n  <value>7.4</value></prop>");
    EXPECT_EQ(qm::InstalledOfficeVersion(dir.file("office/program").toStdString()), "7.4");
    EXPECT_EQ(qm::InstalledOfficeVersion(dir.file("missing").toStdString()), "");
}

}  // namespace
