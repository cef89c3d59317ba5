#include "temp_folder.h"

#include <stdlib.h>

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <fstream>
#include <string>

namespace {

// TEMP and TMPDIR that cannot hold our folders are passed over for /tmp, and each is named
// with its reason for a message that needs it.
TEST(BaseTempFolder, PassesOverUnusableSettingsForTheStandardFolder)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    std::ofstream(root + "/file") << "x";
    struct Case {
        const char* temp;  // nullptr: unset
        std::string tmpdir;
        std::string expected;
        const char* reason;
    };
    const Case cases[] = {
        {nullptr, root + "/missing", "/tmp", "No such file"},
        {nullptr, root + "/file", "/tmp", "not a folder"},
        {nullptr, "relative/tmp", "/tmp", "not an absolute path"},
        {"/stale/temp", root, root, "TEMP (\"/stale/temp\") was passed over"},
        {nullptr, root, root, ""},
    };
    for (const Case& c : cases) {
        if (c.temp)
            ::setenv("TEMP", c.temp, 1);
        else
            ::unsetenv("TEMP");
        ::setenv("TMPDIR", c.tmpdir.c_str(), 1);
        std::string passed_over;
        EXPECT_EQ(qm::BaseTempFolder(&passed_over), c.expected) << c.tmpdir;
        EXPECT_NE(passed_over.find(c.reason), std::string::npos) << passed_over;
        EXPECT_EQ(passed_over.empty(), *c.reason == '\0') << passed_over;
    }
    ::unsetenv("TEMP");
    ::unsetenv("TMPDIR");
}

}  // namespace
