// The converter's command line, settings and library loading, up to the point where the engine
// would start.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include "converter_process.h"
#include "exit_status.h"
#include "temp_dir.h"

namespace {

// The exact usage text, trailing newline included, expected on standard output.
const QString kUsage = "Usage: QUILLMARK.exe <msg_file> <output_file>\n";

TEST(ConverterUsage, WrongArgumentCountsPrintTheUsageLineAndTouchNothing)
{
    TempDir dir;
    const QString doc = dir.write("doc.docx", "not opened");
    const QString out = dir.file("out.tiff");
    // Zero, one and three arguments; only exactly two name a conversion.
    const QList<QStringList> argument_lists = {{}, {doc}, {doc, out, dir.file("third.tiff")}};
    for (const QStringList& args : argument_lists) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const ConverterRun run = RunConverter(args);
        ASSERT_TRUE(run.finished);
        // A wrong argument count still exits with kExitSuccess after printing the usage line.
        EXPECT_EQ(run.exit_code, kExitSuccess);
        EXPECT_EQ(run.out, kUsage);
        EXPECT_EQ(run.err, "");
    }
    // Nothing was written: the folder still holds only the document it started with.
    EXPECT_EQ(FolderEntries(dir.path()), QStringList {"doc.docx"});
}

// An environment variable with a value the converter must refuse; name becomes the gtest case
// name.
struct BadSetting {
    const char* name;
    const char* variable;
    const char* value;
};

class ConverterSettings : public testing::TestWithParam<BadSetting> {};

TEST_P(ConverterSettings, InvalidValueIsAnErrorNotADefault)
{
    TempDir dir;
    const QString out = dir.file("out.tiff");
    const ConverterRun run =
        RunConverter({FixturePath("one_page.odt"), out}, {{GetParam().variable, GetParam().value}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, kExitBadOption);
    EXPECT_EQ(run.out, "");
    // The refusal is a single line that starts with "Quillmark: " and names both the variable and
    // the input document, and no output file is created.
    EXPECT_TRUE(run.err.startsWith("Quillmark: ")) << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(GetParam().variable)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("one_page.odt")) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

// Covers words, out-of-range numbers and half-written forms: resolution 1200 is above the accepted
// range, memory 63 MB is below it, and encoder threads 0, -1 and 17 fall outside theirs.
INSTANTIATE_TEST_SUITE_P(
    Variables, ConverterSettings,
    testing::Values(BadSetting {"resolution_word", "QUILLMARK_RESOLUTION", "fine"},
                    BadSetting {"resolution_too_high", "QUILLMARK_RESOLUTION", "1200"},
                    BadSetting {"resolution_half_fax", "QUILLMARK_RESOLUTION", "204x"},
                    BadSetting {"color_unknown", "QUILLMARK_COLOR", "sepia"},
                    BadSetting {"bw_unknown", "QUILLMARK_BW", "halftone"},
                    BadSetting {"timeout_zero", "QUILLMARK_TIMEOUT_SECONDS", "0"},
                    BadSetting {"timeout_word", "QUILLMARK_TIMEOUT_SECONDS", "never"},
                    BadSetting {"memory_too_low", "QUILLMARK_MEMORY_LIMIT_MB", "63"},
                    BadSetting {"memory_word", "QUILLMARK_MEMORY_LIMIT_MB", "4G"},
                    BadSetting {"encoder_threads_zero", "QUILLMARK_ENCODER_THREADS", "0"},
                    BadSetting {"encoder_threads_too_many", "QUILLMARK_ENCODER_THREADS", "17"},
                    BadSetting {"encoder_threads_negative", "QUILLMARK_ENCODER_THREADS", "-1"},
                    BadSetting {"encoder_threads_word", "QUILLMARK_ENCODER_THREADS", "abc"}),
    [](const testing::TestParamInfo<BadSetting>& info) { return std::string(info.param.name); });

// The converter copied alone (or with a bad library) into a folder, as a careless extraction
// would leave it.
class ConverterWithoutLibrary : public testing::Test {
protected:
    // Copies only the executable, so no DocumentLibrary.dll sits beside it until a test writes
    // one.
    void SetUp() override
    {
        exe_ = dir_.file("Quillmark.exe");
        ASSERT_TRUE(QFile::copy(ConverterExe(), exe_));
    }
    ConverterRun Convert()
    {
        // Runs the copy, not the build's executable, so the library is looked for in the temporary
        // folder.
        return RunConverter({FixturePath("one_page.odt"), dir_.file("out.tiff")}, {}, exe_);
    }
    // Every library failure exits kExitLibraryMissing with one line naming the full path of
    // DocumentLibrary.dll beside the copy and the given reason, and writes no output.
    void ExpectLibraryFailure(const ConverterRun& run, const char* why)
    {
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, kExitLibraryMissing);
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(dir_.file("DocumentLibrary.dll"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(why)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(dir_.file("out.tiff")));
    }

    TempDir dir_;
    QString exe_;
};

TEST_F(ConverterWithoutLibrary, MissingLibraryIsNamedWithItsPlace)
{
    ExpectLibraryFailure(Convert(), "missing");
}

TEST_F(ConverterWithoutLibrary, BrokenLibraryIsNotLoadedFromAnywhereElse)
{
    // A library of the right name exists in the build folder; only the one beside the copy
    // may be used.
    dir_.write("DocumentLibrary.dll", "not a shared library");
    ExpectLibraryFailure(Convert(), "cannot be loaded");
}

TEST_F(ConverterWithoutLibrary, ForeignLibraryIsRefused)
{
    // A real shared library that is not ours.
    const QString foreign = "/lib/x86_64-linux-gnu/libz.so.1";
    // The test is skipped on machines where libz is not at this path.
    if (!QFile::exists(foreign))
        GTEST_SKIP() << "no " << foreign.toStdString() << " on this machine";
    ASSERT_TRUE(QFile::copy(foreign, dir_.file("DocumentLibrary.dll")));
    // libz is a real shared library, so the refusal must come from the qm_abi_version check named
    // in the message.
    ExpectLibraryFailure(Convert(), "qm_abi_version");
}

}  // namespace
