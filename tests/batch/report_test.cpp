// The report: whole JSON lines that read back to what was written, on disk as soon as each
// document finishes, appended to what an earlier run left.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "report_writer.h"
#include "temp_dir.h"

namespace {

QList<QByteArray> Lines(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_TRUE(lines.last().isEmpty()) << "the file does not end with a whole line";
    lines.removeLast();
    return lines;
}

TEST(Report, EachLineIsOnDiskWholeWhenWriteReturns)
{
    TempDir dir;
    const QString path = dir.write("report.jsonl", "{\"from\":\"an earlier run\"}\n");
    ReportWriter report;
    QString error;
    ASSERT_TRUE(report.open(path, &error)) << error.toStdString();

    DocumentOutcome converted;
    converted.input = "/in/a \"quoted\"\n\tname.docx";
    converted.output = "/out/a \"quoted\"\n\tname.tiff";
    converted.status = DocumentOutcome::Status::Converted;
    converted.pages = 12;
    converted.seconds = 1.23456;
    ASSERT_TRUE(report.write(converted, &error)) << error.toStdString();
    // Read by another handle while the writer is still open, as "tail -f" would.
    ASSERT_EQ(Lines(path).size(), 2);

    DocumentOutcome failed;
    failed.input = "/in/b.doc";
    failed.output = "/out/b.tiff";
    failed.message = "cannot open the document \"/in/b.doc\": the document is password-protected";
    ASSERT_TRUE(report.write(failed, &error));
    DocumentOutcome skipped;
    skipped.input = "/in/c.rtf";
    skipped.status = DocumentOutcome::Status::Skipped;
    ASSERT_TRUE(report.write(skipped, &error));

    const QList<QByteArray> lines = Lines(path);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "{\"from\":\"an earlier run\"}");
    QJsonParseError parse;
    const QJsonObject first = QJsonDocument::fromJson(lines[1], &parse).object();
    ASSERT_EQ(parse.error, QJsonParseError::NoError) << lines[1].toStdString();
    EXPECT_EQ(first.value("input").toString(), converted.input);
    EXPECT_EQ(first.value("output").toString(), converted.output);
    EXPECT_EQ(first.value("status").toString(), "converted");
    EXPECT_EQ(first.value("pages").toInt(), 12);
    EXPECT_DOUBLE_EQ(first.value("seconds").toDouble(), 1.235);
    EXPECT_EQ(first.value("message").toString(), "");
    const QJsonObject second = QJsonDocument::fromJson(lines[2]).object();
    EXPECT_EQ(second.value("status").toString(), "failed");
    EXPECT_EQ(second.value("message").toString(), failed.message);
    EXPECT_EQ(QJsonDocument::fromJson(lines[3]).object().value("status").toString(), "skipped");
}

TEST(Report, FileThatCannotBeWrittenIsSaidAtOpen)
{
    TempDir dir;
    ReportWriter report;
    QString error;
    EXPECT_FALSE(report.open(dir.file("missing/report.jsonl"), &error));
    EXPECT_TRUE(error.contains(dir.file("missing/report.jsonl"))) << error.toStdString();
    EXPECT_FALSE(report.open(dir.path(), &error));  // a folder
}

}  // namespace
