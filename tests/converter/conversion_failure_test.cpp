// Every kind of failure: its own exit status, one line on standard error naming the file and
// the reason, no file at the output path, an older output left as it was, nothing left behind.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <functional>

#include "converter_process.h"
#include "exit_status.h"
#include "temp_dir.h"

namespace {

// One failure kind: how to prepare its paths and environment, and what the converter must then
// print and leave behind.
struct FailureCase {
    const char* name;
    // Prepares the input and output paths inside the test folder.
    std::function<void(const TempDir&, QString* input, QString* output,
                       QMap<QString, QString>* env)>
        setup;
    // The exit status the converter must return.
    int exit_code;
    // Text that must appear in the message.
    const char* reason;  // part of the message
    // When true, the message must quote the output path; otherwise it must quote the input path.
    bool names_output;   // the message names the output rather than the input
    // When true, a file with known contents is written at the output path first and must still
    // hold them afterwards.
    bool older_output;   // an older output file sits at the output path beforehand
};

class ConvertFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ConvertFailure, ExitsWithItsStatusAndOneLineAndLeavesNoFile)
{
    const FailureCase& c = GetParam();
    TempDir dir;
    QString input, output;
    QMap<QString, QString> env;
    c.setup(dir, &input, &output, &env);
    // The older file is written before the listing below is taken, so the listing includes it and
    // the comparison after the run checks that nothing was added or removed.
    if (c.older_output) {
        QDir().mkpath(QFileInfo(output).path());
        QFile older(output);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("older result");
    }
    // A snapshot of the output folder, compared with the folder after the run to catch partial or
    // temporary files.
    const QStringList before = FolderEntries(QFileInfo(output).path());

    QElapsedTimer clock;
    clock.start();
    // Allows up to 120 s; a run still going at that point counts as unfinished, and the case stops
    // here.
    const ConverterRun run = RunConverter({input, output}, env, ConverterExe(), 120000);
    ASSERT_TRUE(run.finished) << "the converter hung";

    EXPECT_EQ(run.exit_code, c.exit_code) << run.err.toStdString();
    EXPECT_EQ(run.out, "");
    // The message must be exactly one line: it starts with the prefix, contains a single newline
    // and ends with it.
    EXPECT_TRUE(run.err.startsWith("Quillmark: ")) << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith('\n'));
    EXPECT_TRUE(run.err.contains(c.reason)) << run.err.toStdString();
    const QString named = c.names_output ? output : input;
    // The named path must appear in double quotes exactly as passed to the converter.
    EXPECT_TRUE(run.err.contains("\"" + named + "\"")) << run.err.toStdString();

    if (c.older_output) {
        QFile older(output);
        ASSERT_TRUE(older.open(QIODevice::ReadOnly));
        EXPECT_EQ(older.readAll(), "older result");
    } else {
        EXPECT_FALSE(QFileInfo(output).isFile());
    }
    EXPECT_EQ(FolderEntries(QFileInfo(output).path()), before);  // no half-written file
    // The converter's own temporary folder must be empty after the failure.
    EXPECT_EQ(FolderEntries(ConverterTempFolder()), QStringList {});
}

// Writes `bytes` as `name` in the test folder and puts the output beside it as out.tiff.
void InputIn(const TempDir& dir, QString* input, QString* output, const QString& name,
             const QByteArray& bytes)
{
    *input = dir.write(name, bytes);
    *output = dir.file("out.tiff");
}

// One case per failure kind. The names become the test names, and each lambda fills in the input,
// output and, where needed, environment.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConvertFailure,
    testing::Values(
        FailureCase {"missing_document",
                     [](const TempDir& d, QString* in, QString* out, auto*) {
                         *in = d.file("nowhere.docx");
                         *out = d.file("out.tiff");
                     },
                     kExitCannotOpen, "does not exist", false, true},
        FailureCase {"folder_instead_of_document",
                     [](const TempDir& d, QString* in, QString* out, auto*) {
                         *in = d.mkdir("folder.docx");
                         *out = d.file("out.tiff");
                     },
                     kExitCannotOpen, "folder", false, false},
        FailureCase {"empty_file",
                     [](const TempDir& d, QString* in, QString* out, auto*) {
                         // A zero-byte file under a word-processor name.
                         InputIn(d, in, out, "empty.docx", "");
                     },
                     kExitCannotOpen, "empty", false, true},
        FailureCase {"damaged_document",
                     [](const TempDir&, QString* in, QString* out, auto*) {
                         // The input is a fixture, so the output goes into this TempDir instead.
                         // Being static, it is created on the first call and outlives the setup
                         // call.
                         static TempDir own;
                         *in = FixturePath("corpus/poi__truncated62886.docx");
                         *out = own.file("out.tiff");
                     },
                     kExitCannotOpen, "damaged", false, true},
        FailureCase {"password_protected_odt",
                     [](const TempDir&, QString* in, QString* out, auto*) {
                         // Same arrangement as the damaged case: a fixture input and an output in
                         // a static folder of its own.
                         static TempDir own;
                         *in = FixturePath("corpus/tika__testODTEncrypted.odt");
                         *out = own.file("out.tiff");
                     },
                     kExitPasswordProtected, "password", false, true},
        FailureCase {"password_protected_doc_at_an_awkward_path",
                     [](const TempDir& d, QString* in, QString* out, auto*) {
                         // The folder path holds non-ASCII letters, single quotes, a dollar sign,
                         // spaces and a ".." step. The file name adds double quotes, and the
                         // message must still quote the input exactly as given.
                         const QString folder =
                             d.mkdir("geschützt 'é' $x ünï/../geschützt 'é' $x ünï");
                         *in = folder + "/Passwort \"doc\".doc";
                         // The encrypted fixture is copied to the awkward path, so the converter
                         // opens it from there.
                         QFile::copy(FixturePath("corpus/poi__password_password_cryptoapi.doc"),
                                     *in);
                         *out = folder + "/out.tiff";
                     },
                     kExitPasswordProtected, "password", false, true},
        FailureCase {"output_folder_missing",
                     [](const TempDir& d, QString* in, QString* out, auto*) {
                         *in = FixturePath("one_page.rtf");
                         *out = d.file("missing/out.tiff");
                     },
                     kExitCannotWrite, "does not exist", true, false},
        FailureCase {"output_folder_is_a_file",
                     [](const TempDir& d, QString* in, QString* out, auto*) {
                         *in = FixturePath("one_page.rtf");
                         *out = d.write("file") + "/out.tiff";
                     },
                     kExitCannotWrite, "not a folder", true, false},
        FailureCase {"output_is_a_named_pipe",
                     [](const TempDir& d, QString* in, QString* out, auto*) {
                         *in = FixturePath("one_page.rtf");
                         *out = d.file("out.tiff");
                         // A named pipe is created at the output path; the converter must refuse
                         // to write through it.
                         ASSERT_EQ(::mkfifo(QFile::encodeName(*out).constData(), 0600), 0);
                     },
                     kExitCannotWrite, "named pipe, not a regular file", true, false},
        FailureCase {"output_through_a_missing_folder",
                     [](const TempDir& d, QString* in, QString* out, auto*) {
                         *in = FixturePath("one_page.rtf");
                         *out = d.file("missing/../out.tiff");
                     },
                     kExitCannotWrite, "does not exist", true, false},
        FailureCase {"output_ends_with_a_slash",
                     [](const TempDir& d, QString* in, QString* out, auto*) {
                         *in = FixturePath("one_page.rtf");
                         *out = d.file("out.tiff") + "/";
                     },
                     kExitCannotWrite, "names a folder", true, false},
        FailureCase {"output_empty",
                     [](const TempDir&, QString* in, QString* out, auto*) {
                         *in = FixturePath("one_page.rtf");
                         *out = "";
                     },
                     kExitCannotWrite, "no output file name", true, false},
        // The engine aborted its process on this file; it now never sees it.
        FailureCase {"main_part_past_the_end_of_the_zip",
                     [](const TempDir& d, QString* in, QString* out, auto*) {
                         *in = FixturePath("header_past_end.docx");
                         *out = d.file("out.tiff");
                     },
                     kExitCannotOpen, "main part word/document.xml does not unpack", false, true},
        FailureCase {"engine_ends_its_process",
                     [](const TempDir& d, QString* in, QString* out, QMap<QString, QString>* env) {
                         *in = FixturePath("one_page.rtf");
                         *out = d.file("out.tiff");
                         // The engine directory is replaced by one from the build, whose engine
                         // ends its process; the expected message names signal 6.
                         env->insert("QUILLMARK_OFFICE_DIR", CRASHING_OFFICE_DIR);
                     },
                     kExitRenderFailed, "LibreOffice ended unexpectedly (signal 6)", false, true},
        FailureCase {"page_too_large_to_paint",
                     [](const TempDir& d, QString* in, QString* out, auto*) {
                         *in = FixturePath("page_width_huge.rtf");
                         *out = d.file("out.tiff");
                     },
                     kExitRenderFailed, "page 1 is too large to paint", false, true},
        FailureCase {"engine_not_found",
                     [](const TempDir& d, QString* in, QString* out, QMap<QString, QString>* env) {
                         *in = FixturePath("one_page.rtf");
                         *out = d.file("out.tiff");
                         // An existing but empty folder as the engine directory; the message must
                         // name the variable that points there.
                         env->insert("QUILLMARK_OFFICE_DIR", d.mkdir("no office here"));
                     },
                     kExitEngineUnavailable, "QUILLMARK_OFFICE_DIR", false, true}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The output path reaches the input through "x/..", so it differs as text but names the same file.
TEST(ConvertFailure, AnOutputThatIsTheDocumentLeavesTheDocumentAsItWas)
{
    TempDir dir;
    // "x" must exist for "x/../same.rtf" to resolve back to same.rtf.
    dir.mkdir("x");
    const QString input = dir.file("same.rtf");
    ASSERT_TRUE(QFile::copy(FixturePath("one_page.rtf"), input));
    const ConverterRun run = RunConverter({input, dir.file("x/../same.rtf")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, kExitCannotWrite) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("document being converted")) << run.err.toStdString();
    QFile original(FixturePath("one_page.rtf")), now(input);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && now.open(QIODevice::ReadOnly));
    // The input must still match the fixture byte for byte.
    EXPECT_EQ(now.readAll(), original.readAll());
    // Afterwards the folder holds only the input and "x", with nothing written beside them.
    EXPECT_EQ(FolderEntries(dir.path()), (QStringList {"same.rtf", "x"}));
}

}  // namespace
