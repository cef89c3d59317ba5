/*
 * Tests scrambling text with a key and the sample-file handlers that store scrambled paths.
 * EncodeWithKey yields one character from 1 to 255 per UTF-8 byte, and DecodeWithKey reverses it.
 * RecordSampleFiles stores the scrambled paths of the program's Samples folder under
 * SettingKey::Snapshot. LoadSampleFiles and PushButton5_Click decode them, add paths not yet
 * listed and ask whether to open the folder.
 */
#include "samples.h"
#include "error_trap.h"
#include "list_fixture.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace {

// Snapshots written by RecordSampleFiles decode with this same key.
const QString kKey = QStringLiteral("marigold");

TEST(Scrambling, DecodingGivesEveryTextBack)
{
    const struct {
        const char* name;
        QString plain;
    } cases[] = {
        {"empty", ""},
        {"plain path", "/opt/quillmark/Samples/Letter.docx|/opt/quillmark/Samples/Report.odt"},
        {"accents", QStringLiteral("/home/zoë/Müller/Ärger ñ.doc")},
        {"non-Latin scripts", QStringLiteral("/home/u/Документы/報告書/תיק/ملف.docx")},
        {"outside the basic plane", QStringLiteral("/tmp/\U0001F4C4 notes \U00020BB7.rtf")},
        {"control characters", QStringLiteral("/tmp/a\tb\rc\x01d")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString scrambled = EncodeWithKey(c.plain, kKey);
        // For example, "ë" takes two UTF-8 bytes and so gives two characters.
        EXPECT_EQ(scrambled.size(), c.plain.toUtf8().size());
        for (QChar ch : scrambled)
            ASSERT_TRUE(ch.unicode() >= 1 && ch.unicode() <= 255);
        EXPECT_EQ(DecodeWithKey(scrambled, kKey), c.plain);
        // The empty text scrambles to itself, so only non-empty texts must change.
        if (!c.plain.isEmpty()) {
            EXPECT_NE(scrambled, c.plain);
        }
    }
}

TEST(Scrambling, EveryByteAtEveryKeyPositionComesBack)
{
    // Code points up to U+07FF put every byte that UTF-8 uses for them (1-127, lead bytes
    // C2-DF, continuation bytes 80-BF) under every letter of the key; the wider ones add the
    // lead bytes E0-EF and F0-F4.
    QString text;
    // Steps by 1 through U+07FF and by 97 above it, skipping U+D800 to U+DFFF, so the text stays
    // short yet still reaches the three- and four-byte forms.
    for (char32_t cp = 1; cp < 0x110000; cp += (cp < 0x800 ? 1 : 97))
        if (cp < 0xD800 || cp > 0xDFFF)
            text += QString::fromUcs4(&cp, 1);
    EXPECT_EQ(DecodeWithKey(EncodeWithKey(text, kKey), kKey), text);
}

TEST(Scrambling, SumsAbove255WrapAndTheKeyRepeats)
{
    // "ÿ" is the bytes C3 BF: 195 + 'm' (109) = 304 wraps to 49, 191 + 'a' (97) = 288 to 33.
    EXPECT_EQ(EncodeWithKey(QStringLiteral("ÿ"), kKey), QStringLiteral("1!"));
    // The ninth character meets the key's first letter again.
    const QString scrambled = EncodeWithKey("AAAAAAAAAA", kKey);
    EXPECT_EQ(scrambled, QString::fromLatin1("\xae\xa2\xb3\xaa\xa8\xb0\xad\xa5\xae\xa2"));
    EXPECT_EQ(scrambled[8], scrambled[0]);
}

TEST(Scrambling, NulCannotBeScrambled)
{
    EXPECT_THROW(EncodeWithKey(QString(QChar(0)), kKey), StepError);
}

class Samples : public ListFixture {
protected:
    // Writes a file under the temporary program folder's Samples and returns its full path, the
    // form that rows and snapshots hold.
    QString sample(const QString& name) { return temp.write("program/Samples/" + name); }
    QString snapshot() const { return settings.read(SettingKey::Snapshot, QString()); }
};

TEST_F(Samples, RecordingScramblesTheFullPaths)
{
    const QSet<QString> paths {sample("Letter.docx"), sample("Report.odt"), sample("Form.rtf")};

    RecordSampleFiles(ctx);

    ASSERT_FALSE(snapshot().isEmpty());
    EXPECT_FALSE(snapshot().contains("Letter"));
    // Read back through the settings file, as the next start would.
    Settings again(temp.file("settings.ini"));
    const QStringList plain = DecodeWithKey(again.read(SettingKey::Snapshot), kKey).split('|');
    EXPECT_EQ(plain.size(), 3);
    // Compared as sets, because the order in which the folder lists its files is not fixed.
    EXPECT_EQ(QSet<QString>(plain.begin(), plain.end()), paths);
}

TEST_F(Samples, EveryScrambledCodeSurvivesTheSettingsFile)
{
    QByteArray codes;
    for (int c = 1; c <= 255; ++c)
        codes += char(c);
    // Codes 1 to 255 are exactly the characters EncodeWithKey may produce.
    settings.write(SettingKey::Snapshot, QString::fromLatin1(codes));
    Settings again(temp.file("settings.ini"));
    EXPECT_EQ(again.read(SettingKey::Snapshot).toLatin1(), codes);
}

TEST_F(Samples, LoadingTwiceAddsEachSampleOnce)
{
    const QString letter = sample("Letter.docx");
    const QString report = sample("Report.odt");
    RecordSampleFiles(ctx);
    // The first load answers yes and the second no, so only one openFolder call is expected.
    prompts.questionAnswers = {true, false};

    PushButton5_Click(ctx, list);
    PushButton5_Click(ctx, list);

    const QStringList listed = rows();
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()), QSet<QString>({letter, report}));
    EXPECT_EQ(listed.size(), 2);
    EXPECT_EQ(prompts.texts("question"),
              QStringList(2,
                          "Would you like this software to open the folder where these "
                          "sample files are stored (so that you can view them before working "
                          "with them)?"));
    EXPECT_EQ(prompts.texts("openFolder"), QStringList {ctx.programFolder + "/Samples/"});
    EXPECT_TRUE(prompts.texts("errorReport").isEmpty());
}

TEST_F(Samples, OnlyExactlyListedPathsAreSkipped)
{
    const QString letter = sample("Letter.docx");
    const QString gone = sample("Gone.doc");
    RecordSampleFiles(ctx);
    QFile::remove(gone);
    // An upper-case copy of a listed path does not count as listed, so the real path is still
    // added after it; the removed Gone.doc is not added.
    addRows({letter.toUpper()});

    LoadSampleFiles(ctx, list);

    EXPECT_EQ(rows(), QStringList({letter.toUpper(), letter}));
    EXPECT_TRUE(IsPathInList(list, letter));
    EXPECT_FALSE(IsPathInList(list, gone));
}

TEST_F(Samples, NoSampleFolderRecordsNothingButStillAsks)
{
    RecordSampleFiles(ctx);
    EXPECT_EQ(snapshot(), "");

    LoadSampleFiles(ctx, list);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(prompts.texts("question").size(), 1);
    EXPECT_TRUE(prompts.texts("openFolder").isEmpty());
}

TEST_F(Samples, UnreadableSnapshotAddsNothing)
{
    // The text holds a character above 255, so EncodeWithKey cannot have produced it; it yields no
    // paths, yet the question is still asked.
    settings.write(SettingKey::Snapshot, QStringLiteral("not scrambled by us \u4e2d"));
    LoadSampleFiles(ctx, list);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(prompts.texts("question").size(), 1);
}

TEST(ShippedSamples, AreRealDocumentsOfSeveralFormats)
{
    // Each shipped sample must begin with the signature its suffix calls for and be over 2000
    // bytes, and together the suffixes must be exactly docx, doc, odt and rtf.
    const QDir folder(qEnvironmentVariable("QM_SOURCE_DIR") + "/shipped/Samples");
    const QStringList names = folder.entryList(QDir::Files);
    EXPECT_GE(names.size(), 3);
    EXPECT_LE(names.size(), 5);
    QSet<QString> formats;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(128);
        const QString suffix = QFileInfo(name).suffix().toLower();
        formats << suffix;
        if (suffix == "docx" || suffix == "odt")
            EXPECT_TRUE(head.startsWith("PK\x03\x04"));
        else if (suffix == "doc")
            EXPECT_TRUE(head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
        else if (suffix == "rtf")
            EXPECT_TRUE(head.startsWith("{\\rtf1"));
        else
            ADD_FAILURE() << "unexpected sample format";
        EXPECT_GT(f.size(), 2000);
    }
    EXPECT_EQ(formats, QSet<QString>({"docx", "doc", "odt", "rtf"}));
}

}  // namespace
