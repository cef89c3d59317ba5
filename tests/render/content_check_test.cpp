// What is not a document is refused by its content, with what it is, before anything is
// written; and the documents the converter reads still open: through the library's own entry
// (OpenDocument) with the real engine, as the converter, the worker, the batch and the window
// reach it.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <string>
#include <vector>

#include "document.h"
#include "engine.h"
#include "failure.h"
#include "impostors.h"
#include "temp_dir.h"

namespace {

// One file's result: its name, the status and message of a qm::Failure if opening threw one, and
// the page count if it opened.
struct Outcome {
    QString name;
    int status = QM_OK;
    QString message;
    int pages = 0;
};

// The paths to open, and one outcome for each in the same order.
struct Job {
    std::vector<QString> paths;
    std::vector<Outcome> outcomes;
};

// Runs inside the engine with the job passed through user, opening each path in turn. Only
// qm::Failure is caught, so any other exception leaves the loop. Every path that opens or throws a
// Failure pushes one outcome, so outcomes line up with paths by index.
int OpenEach(void* user)
{
    auto* job = static_cast<Job*>(user);
    for (const QString& path : job->paths) {
        Outcome outcome;
        outcome.name = QFileInfo(path).fileName();
        try {
            const std::unique_ptr<qm_document> document =
                qm::OpenDocument(QFile::encodeName(path).toStdString());
            outcome.pages = static_cast<int>(document->pages.size());
        } catch (const qm::Failure& failure) {
            outcome.status = failure.status();
            outcome.message = QString::fromStdString(failure.what());
        }
        job->outcomes.push_back(outcome);
    }
    return 0;
}

// Fixtures are found under the source tree named by QM_SOURCE_DIR.
QString Fixture(const QString& name)
{
    return qEnvironmentVariable("QM_SOURCE_DIR") + "/tests/converter/fixtures/" + name;
}

TEST(ContentCheck, ImpostorsAreRefusedWithWhatTheyAreAndDocumentsStillOpen)
{
    TempDir dir;
    Job job;
    const std::vector<Impostor> impostors = Impostors();
    // Impostors are queued first, so their outcomes are the first impostors.size() entries.
    for (const Impostor& impostor : impostors)
        job.paths.push_back(dir.write("impostors/" + impostor.name, impostor.bytes));

    // Every kind the first look lets through, and the same text as impostor and as text.
    const struct {
        QString name;
        QByteArray bytes;  // empty: a fixture of that name
        int status;
    } documents[] = {
        {"one_page.doc", {}, QM_OK},
        {"one_page.docx", {}, QM_OK},
        {"one_page.odt", {}, QM_OK},
        {"one_page.rtf", {}, QM_OK},
        {"corpus/tika__testODTEncrypted.odt", {}, QM_PASSWORD_PROTECTED},
        {"notes.txt", "Meeting notes\n\nBring the minutes of March.\n", QM_OK},
        {"page.doc", "<html><body><p>Meeting notes</p></body></html>\n", QM_OK},
        {"flat.fodt",
         "<?xml version=\"1.0\"?><office:document xmlns:office=\"urn:oasis:names:tc:"
         "opendocument:xmlns:office:1.0\" xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:"
         "text:1.0\" office:version=\"1.2\" office:mimetype=\"application/"
         "vnd.oasis.opendocument.text\"><office:body><office:text><text:p>Meeting notes"
         "</text:p></office:text></office:body></office:document>\n",
         QM_OK},
    };
    // Documents follow the impostors, so document i's outcome sits at index impostors.size() + i.
    for (const auto& d : documents)
        job.paths.push_back(d.bytes.isEmpty() ? Fixture(d.name)
                                              : dir.write("documents/" + d.name, d.bytes));

    // All files are opened in one engine run, and Run must pass back OpenEach's 0.
    ASSERT_EQ(qm::Engine::Instance().Run(OpenEach, &job), 0);
    ASSERT_EQ(job.outcomes.size(), job.paths.size());

    // At least 30 impostors keeps an empty or shrunken list from passing every check below.
    ASSERT_GE(impostors.size(), 30u);
    for (size_t i = 0; i < impostors.size(); ++i) {
        const Outcome& outcome = job.outcomes[i];
        SCOPED_TRACE(impostors[i].name.toStdString());
        EXPECT_EQ(outcome.status, QM_CANNOT_OPEN) << outcome.message.toStdString();
        // Besides the status, each refusal must contain the impostor's reason, the text naming
        // what the file really is.
        EXPECT_TRUE(outcome.message.contains(impostors[i].reason))
            << "expected \"" << impostors[i].reason.toStdString() << "\" in \""
            << outcome.message.toStdString() << "\"";
    }
    for (size_t i = 0; i < std::size(documents); ++i) {
        const Outcome& outcome = job.outcomes[impostors.size() + i];
        SCOPED_TRACE(documents[i].name.toStdString());
        EXPECT_EQ(outcome.status, documents[i].status) << outcome.message.toStdString();
        // Only documents that open must have at least one page; the encrypted one is judged by its
        // status alone.
        if (documents[i].status == QM_OK) {
            EXPECT_GE(outcome.pages, 1);
        }
    }
}

}  // namespace
