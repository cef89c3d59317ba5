// The report: whole JSON lines that read back to what was written, on disk as soon as each
// document finishes, appended to what an earlier run left.
#include <gtest/gtest.h>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "report_merge.h"
#include "report_writer.h"
#include "temp_dir.h"

namespace {

// Lines reads the whole file and splits it on line feeds. The last piece must be empty, proving
// the file ends with a whole line, and it is dropped.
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
    // The existing line shows that open appends rather than truncates.
    const QString path = dir.write("report.jsonl", "{\"from\":\"an earlier run\"}\n");
    ReportWriter report;
    QString error;
    ASSERT_TRUE(report.open(path, &error)) << error.toStdString();

    DocumentOutcome converted;
    // Quotes, a line feed and a tab in the names check that escaping keeps each record on one JSON
    // line.
    converted.input = "/in/a \"quoted\"\n\tname.docx";
    converted.output = "/out/a \"quoted\"\n\tname.tiff";
    converted.status = DocumentOutcome::Status::Converted;
    converted.pages = 12;
    converted.seconds = 1.23456;
    ASSERT_TRUE(report.write(converted, &error)) << error.toStdString();
    // Read by another handle while the writer is still open, as "tail -f" would.
    ASSERT_EQ(Lines(path).size(), 2);

    // failed leaves status at its default, which the report writes as "failed".
    DocumentOutcome failed;
    failed.input = "/in/b.doc";
    failed.output = "/out/b.tiff";
    failed.message = "cannot open the document \"/in/b.doc\": the document is password-protected";
    ASSERT_TRUE(report.write(failed, &error));
    // skipped has no output set.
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
    // seconds is written rounded to three decimals, so 1.23456 reads back as 1.235.
    EXPECT_DOUBLE_EQ(first.value("seconds").toDouble(), 1.235);
    // A message that was never set reads back as "".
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
    // A missing parent folder makes open fail, and the error names the path; a folder given as the
    // path fails too.
    EXPECT_FALSE(report.open(dir.file("missing/report.jsonl"), &error));
    EXPECT_TRUE(error.contains(dir.file("missing/report.jsonl"))) << error.toStdString();
    EXPECT_FALSE(report.open(dir.path(), &error));  // a folder
}

// Outcome names the output after the input with ".tiff" appended.
DocumentOutcome Outcome(const char* input, DocumentOutcome::Status status, int pages = 0,
                        const char* message = "")
{
    DocumentOutcome outcome;
    outcome.input = input;
    outcome.output = QString(input) + ".tiff";
    outcome.status = status;
    outcome.pages = pages;
    outcome.message = message;
    return outcome;
}

TEST(MergeReports, LatestLineOfEachDocumentCountsAndGapsAreSaid)
{
    using S = DocumentOutcome::Status;
    // Only the latest line per input counts, so a.doc ends skipped and b.doc converted. "/gone"
    // counts once although two shards report it. That gives 4 documents, and 7 lines = 5 + 2. The
    // 6 pages are 3 + 2 + 1 from the converted lines of a, b and c. The failed "/gone" gives
    // status 1.
    TempDir dir;
    // Shard 0 failed a document, was stopped, and its rerun converted it and skipped the
    // others; shard 1 converted; shard 2 had no documents. Both saw the INPUT they could not
    // read.
    dir.write("reports/report-0.jsonl",
              ReportLine(Outcome("/in/a.doc", S::Converted, 3), "0/3") +
                  ReportLine(Outcome("/in/b.doc", S::Failed, 0, "no progress"), "0/3") +
                  ReportLine(Outcome("/gone", S::Failed, 0, "cannot read \"/gone\""), "0/3") +
                  ReportLine(Outcome("/in/a.doc", S::Skipped), "0/3") +
                  ReportLine(Outcome("/in/b.doc", S::Converted, 2), "0/3"));
    dir.write("reports/report-1.jsonl",
              ReportLine(Outcome("/in/c.doc", S::Converted, 1), "1/3") +
                  ReportLine(Outcome("/gone", S::Failed, 0, "cannot read \"/gone\""), "1/3"));
    // An empty file still counts as a shard's report, making "3 report files".
    dir.write("reports/report-2.jsonl", "");
    // other.jsonl is neither counted nor mentioned in standard error.
    dir.write("reports/other.jsonl", "not a report of a shard");

    MergeOutcome merged = MergeReports(dir.file("reports"));
    EXPECT_EQ(merged.exitStatus, 1) << "the unreadable INPUT";
    EXPECT_EQ(merged.err, "");
    EXPECT_EQ(merged.out,
              "failed: cannot read \"/gone\"\n"
              "3 report files of 3 shards, 7 lines: 4 documents, 2 converted, 1 up "
              "to date (skipped), 1 failed, 6 pages\n");

    // Without the failure: status 0.
    dir.write("reports/report-1.jsonl", ReportLine(Outcome("/in/c.doc", S::Converted, 1), "1/3"));
    dir.write("reports/report-0.jsonl", ReportLine(Outcome("/in/a.doc", S::Converted, 3), "0/3"));
    merged = MergeReports(dir.file("reports"));
    EXPECT_EQ(merged.exitStatus, 0) << merged.err.toStdString();
    EXPECT_TRUE(merged.out.endsWith(
        "2 documents, 2 converted, 0 up to date (skipped), 0 failed, 4 pages\n"))
        << merged.out.toStdString();

    // A shard that never wrote its report, though its number is known from the others.
    ASSERT_TRUE(QFile::remove(dir.file("reports/report-2.jsonl")));
    // The shard count 3 is known from the "0/3" lines, so the absent report-2 is named.
    merged = MergeReports(dir.file("reports"));
    EXPECT_EQ(merged.exitStatus, 1);
    EXPECT_TRUE(merged.err.contains("no report-2.jsonl in")) << merged.err.toStdString();

    // Half a line, and a line of another run's split.
    dir.write("reports/report-2.jsonl",
              ReportLine(Outcome("/in/d.doc", S::Converted, 1), "2/4") +
                  ReportLine(Outcome("/in/e.doc", S::Converted, 1), "2/3").left(20));
    merged = MergeReports(dir.file("reports"));
    EXPECT_EQ(merged.exitStatus, 1);
    EXPECT_TRUE(merged.err.contains("line 2 of \"" + dir.file("reports/report-2.jsonl") +
                                    "\" is not a document's line"))
        << merged.err.toStdString();
    EXPECT_TRUE(merged.err.contains("different numbers of shards (3, 4)"))
        << merged.err.toStdString();

    // Nothing to merge.
    EXPECT_EQ(MergeReports(dir.mkdir("empty")).exitStatus, 2);
    EXPECT_TRUE(MergeReports(dir.file("empty")).err.contains("--report-dir"));
    EXPECT_EQ(MergeReports(dir.file("missing")).exitStatus, 2);
}

// What the merge cannot place is named, with status 1, and never counted: a file two shards'
// names could mean, a line whose numbers are out of range. What a report says never makes the
// merge take memory or time beyond the report's own size.
TEST(MergeReports, WhatCannotBePlacedIsNamedAndNotCounted)
{
    using S = DocumentOutcome::Status;
    // good and other form a valid two-shard run (a.doc 3 pages, b.doc 2 pages), onto which each
    // case adds one fault.
    const QByteArray good = ReportLine(Outcome("/in/a.doc", S::Converted, 3), "0/2");
    const QByteArray other = ReportLine(Outcome("/in/b.doc", S::Converted, 2), "1/2");
    struct Case {
        const char* name;
        QByteArray shard0;  // report-0.jsonl
        QList<std::pair<QString, QByteArray>> more;
        QStringList said;  // in standard error, "%1" the folder
        QString totals;    // the end of standard output
    };
    // 3 MiB is past the 1048576-byte line limit that the last case expects.
    const QByteArray huge(3 << 20, 'x');
    // Refused lines and file names are left out of the totals. "report-01" is refused for its
    // leading zero, and 9999999 is past the 1000000-shard limit. Pages must be whole, non-negative
    // JSON numbers. A shard that is not a string is shown as "". The over-long line is not counted
    // among the lines.
    const QList<Case> cases = {
        {"a shard number with a leading zero", good,
         {{"report-1.jsonl", other}, {"report-01.jsonl", other}},
         {"\"%1/report-01.jsonl\" is not the name of a shard's report"},
         "2 report files of 2 shards, 2 lines: 2 documents, 2 converted, 0 up to date "
         "(skipped), 0 failed, 5 pages\n"},
        {"a shard number past the largest", good + QByteArray(other).replace("1/2", "0/2"),
         {{"report-9999999.jsonl", ""}},
         {"\"%1/report-9999999.jsonl\" is not the name of a shard's report"},
         "1 report files of 2 shards, 2 lines: 2 documents, 2 converted, 0 up to date "
         "(skipped), 0 failed, 5 pages\n"},
        {"negative pages", good + R"({"input":"/in/b.doc","status":"converted","pages":-99999999999,"shard":"0/2"})" "\n",
         {{"report-1.jsonl", ""}},
         {"line 2 of \"%1/report-0.jsonl\" gives -99999999999 pages; expected a whole number"},
         "1 documents, 1 converted, 0 up to date (skipped), 0 failed, 3 pages\n"},
        {"pages that are not a whole number", good + R"({"input":"/in/b.doc","status":"converted","pages":"7","shard":"0/2"})" "\n"
                                                 R"({"input":"/in/c.doc","status":"converted","pages":1.5,"shard":"0/2"})" "\n",
         {{"report-1.jsonl", ""}},
         {"line 2 of \"%1/report-0.jsonl\" gives \"7\" pages", "line 3 of \"%1/report-0.jsonl\" gives 1.5 pages"},
         "1 documents, 1 converted, 0 up to date (skipped), 0 failed, 3 pages\n"},
        {"a shard count past the largest", good + R"({"input":"/in/b.doc","status":"converted","pages":1,"shard":"0/2147483647"})" "\n",
         {{"report-1.jsonl", ""}},
         {"line 2 of \"%1/report-0.jsonl\" gives the shard \"0/2147483647\"; expected K/N"},
         "1 documents, 1 converted, 0 up to date (skipped), 0 failed, 3 pages\n"},
        {"a shard that is not a number", good + R"({"input":"/in/b.doc","status":"converted","pages":1,"shard":"0/-2"})" "\n"
                                             R"({"input":"/in/c.doc","status":"converted","pages":1,"shard":7})" "\n",
         {{"report-1.jsonl", ""}},
         {"line 2 of \"%1/report-0.jsonl\" gives the shard \"0/-2\"", "line 3 of \"%1/report-0.jsonl\" gives the shard \"\""},
         "1 documents, 1 converted, 0 up to date (skipped), 0 failed, 3 pages\n"},
        {"a line longer than any the batch writes", good + huge + "\n" + QByteArray(other).replace("1/2", "0/2"),
         {{"report-1.jsonl", ""}},
         {"line 2 of \"%1/report-0.jsonl\" is longer than 1048576 bytes"},
         "2 lines: 2 documents, 2 converted, 0 up to date (skipped), 0 failed, 5 pages\n"},
    };
    // Each case gets its own TempDir, and "%1" in each expected message is replaced with the
    // reports folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString reports = dir.mkdir("reports");
        dir.write("reports/report-0.jsonl", c.shard0);
        for (const auto& [name, bytes] : c.more)
            dir.write("reports/" + name, bytes);
        const MergeOutcome merged = MergeReports(reports);
        EXPECT_EQ(merged.exitStatus, 1);
        for (const QString& said : c.said)
            EXPECT_TRUE(merged.err.contains(said.arg(reports))) << merged.err.toStdString();
        EXPECT_TRUE(merged.out.endsWith(c.totals)) << merged.out.toStdString();
    }
}

TEST(MergeReports, ManyMissingShardsAndBadLinesAreCountedNotListed)
{
    TempDir dir;
    const QString reports = dir.mkdir("reports");
    QByteArray bad;
    for (int i = 0; i < 1000; ++i)
        bad += "not json\n";
    dir.write("reports/report-0.jsonl", bad);
    // report-999999 implies 1000000 shards, so 999998 reports (1 to 999998) are missing. The first
    // ten are listed and 999998 - 10 = 999988 are counted. Of the 1000 bad lines, 20 are listed
    // and 980 counted, keeping standard error under 10000 characters.
    dir.write("reports/report-999999.jsonl", "");
    const MergeOutcome merged = MergeReports(reports);
    EXPECT_EQ(merged.exitStatus, 1);
    EXPECT_TRUE(merged.err.contains("no report-1.jsonl, report-2.jsonl"))
        << merged.err.left(2000).toStdString();
    EXPECT_TRUE(merged.err.contains("report-10.jsonl, 999988 more in")) << merged.err.left(2000).toStdString();
    EXPECT_TRUE(merged.err.contains("980 more lines of")) << merged.err.left(2000).toStdString();
    EXPECT_LT(merged.err.size(), 10000);
}


}  // namespace
