// The application title, the skin and the files shipped beside the program.
#include "cursor_file.h"
#include "error_trap.h"
#include "form1_fixture.h"
#include "qt_prompts.h"
#include "skin.h"
#include "title.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

// The do-while cuts once before testing the length, so even the 28-character product name loses
// its last word.
TEST(ApplicationTitle, CutsWordsFromTheEnd)
{
    const struct {
        const char* name;
        QString fullName;
        QString title;
    } cases[] = {
        // One cut although the full name is short enough already.
        {"ProductName", "Quillmark Converter Software", "Quillmark Converter"},
        // 50 characters: words go until at most 40 remain.
        {"FiftyCharacters", "Orvendal Quillmark Converter Software Deluxe Suite",
         "Orvendal Quillmark Converter Software"},
        {"OneWordStays", "Quillmark", "Quillmark"},
        {"LongWordIsShortened", QString(45, QLatin1Char('q')), QString(40, QLatin1Char('q'))},
        {"Empty", "", ""},
    };
    // For the 50-character name, cutting "Suite" leaves 44, still above 40, so "Deluxe" goes too,
    // leaving 37.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString title = ShortTitleOf(c.fullName);
        EXPECT_EQ(title, c.title);
        EXPECT_LE(title.size(), 40);
    }
    // Confirms the length the case relies on, so that case really crosses the 40 limit.
    EXPECT_EQ(QString("Orvendal Quillmark Converter Software Deluxe Suite").size(), 50);

    // The stored title is one static for the whole process, so it keeps this value for later tests
    // too.
    SetApplicationTitle();
    EXPECT_EQ(ApplicationTitle(), "Quillmark Converter");
}

TEST(FolderPicker, AnswersHaveNoTrailingSeparatorExceptTheRoot)
{
    const std::pair<QString, QString> cases[] = {{"", ""},
                                                 {"/", "/"},
                                                 {"/home/u/out", "/home/u/out"},
                                                 {"/home/u/out/", "/home/u/out"},
                                                 {"/home/u/my docs", "/home/u/my docs"}};
    // Only a trailing "/" after a folder goes: "/" alone stays the root, an empty answer stays
    // empty, and an inner blank is kept.
    for (const auto& [chosen, answer] : cases)
        EXPECT_EQ(FolderPickerPath(chosen), answer) << chosen.toStdString();
}

// A window with one control of every kind the skin treats.
struct SkinWindow {
    QWidget window;
    QRadioButton* option = new QRadioButton("o", &window);
    QCheckBox* check = new QCheckBox("c", &window);
    QGroupBox* frame = new QGroupBox("f", &window);
    // The label sits inside the frame, not the window, so it shows that findChildren reaches
    // grandchildren.
    QLabel* label = new QLabel("l", frame);
    QPushButton* button = new QPushButton("b", &window);
    QLineEdit* edit = new QLineEdit(&window);

    // Starting every control white lets a changed colour show, and lets the untreated controls
    // prove they were left alone.
    SkinWindow()
    {
        for (QWidget* w :
             std::initializer_list<QWidget*> {&window, option, check, frame, label, button, edit}) {
            QPalette p = w->palette();
            p.setColor(QPalette::Window, Qt::white);
            w->setPalette(p);
        }
    }
};

TEST(Skin, OnlyARegularSkinFileChangesTheWindow)
{
    const QColor white(Qt::white);
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    // If the platform's button colour were white, the skinned and unskinned cases could not be
    // told apart.
    ASSERT_NE(buttonFace, white);
    const QByteArray sheet = "QPushButton { border: 1px solid #a6b0bc; }";

    const struct {
        const char* name;
        std::function<void(TempDir&)> prepare;
        bool skinned;
    } cases[] = {
        {"NoFolder", [](TempDir&) {}, false},
        {"EmptyFolder", [](TempDir& d) { d.mkdir("x"); }, false},
        {"FolderInPlaceOfTheFile", [](TempDir& d) { d.mkdir("x/o.cjs"); }, false},
        {"OtherNameOnly", [&](TempDir& d) { d.write("x/skin.qss", sheet); }, false},
        {"SkinFile", [&](TempDir& d) { d.write("x/o.cjs", sheet); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder and window, so nothing one case did carries into the next.
        TempDir program;
        c.prepare(program);
        SkinWindow w;
        ApplySkin(&w.window, program.path());

        // The style sheet must be the file's text exactly, and stays empty whenever no regular
        // x/o.cjs exists.
        EXPECT_EQ(w.window.styleSheet(), c.skinned ? QString::fromUtf8(sheet) : QString());
        const QColor expected = c.skinned ? buttonFace : white;
        for (QWidget* treated :
             std::initializer_list<QWidget*> {&w.window, w.option, w.check, w.frame, w.label})
            EXPECT_EQ(treated->palette().color(QPalette::Window), expected)
                << treated->metaObject()->className();
        // Push buttons and line edits are not among the four kinds takesButtonFace accepts, so
        // they stay white even when skinned.
        for (QWidget* untouched : std::initializer_list<QWidget*> {w.button, w.edit})
            EXPECT_EQ(untouched->palette().color(QPalette::Window), white)
                << untouched->metaObject()->className();
    }
}

class ShippedSkin : public FormFixture {};

TEST_F(ShippedSkin, WindowTakesTheShippedSkinWithoutParseErrors)
{
    program.mkdir("x");
    // The shipped skin must sit in the fixture's program folder before start builds the window.
    ASSERT_TRUE(QFile::copy(ShippedFile("x/o.cjs"), program.file("x/o.cjs")));

    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture; the
    // list is static instead and cleared because it outlives each run.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg)
                warnings << text;
        });
    Form1& f = start();
    // Style sheets are parsed as widgets are polished, so polishing every child brings any parse
    // warning out while the handler still collects it.
    f.ensurePolished();
    for (QWidget* w : f.findChildren<QWidget*>())
        w->ensurePolished();
    qInstallMessageHandler(previous);

    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    EXPECT_FALSE(f.styleSheet().isEmpty());
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(f.palette().color(QPalette::Window), buttonFace);
    EXPECT_EQ(f.Option2()->palette().color(QPalette::Window), buttonFace);
    EXPECT_EQ(f.Frame3()->palette().color(QPalette::Window), buttonFace);
    // No prompt at all means start-up raised no error report.
    EXPECT_TRUE(prompts.calls.empty());
}

TEST_F(ShippedSkin, WithoutTheSkinTheWindowKeepsItsWhiteDesign)
{
    Form1& f = start();
    EXPECT_TRUE(f.styleSheet().isEmpty());
    EXPECT_EQ(f.palette().color(QPalette::Window), QColor(Qt::white));
}

TEST(ShippedFiles, CursorAndIconAreImagesQtReads)
{
    QImageReader cursorReader(ShippedFile("HAND-M.CUR"));
    const QImage cursorImage = cursorReader.read();
    ASSERT_FALSE(cursorImage.isNull()) << cursorReader.errorString().toStdString();
    // The cursor image must be 32 by 32 pixels.
    EXPECT_EQ(cursorImage.size(), QSize(32, 32));

    const QCursor hand = LoadCursorFile(ShippedFile("HAND-M.CUR"));
    EXPECT_EQ(hand.shape(), Qt::BitmapCursor);
    // The fingertip, as the file says, not the image's centre.
    EXPECT_EQ(hand.hotSpot(), QPoint(13, 4));

    const QImage icon(ShippedFile("quillmark.png"));
    ASSERT_FALSE(icon.isNull());
    // The icon must be at least 128 pixels wide and have transparency.
    EXPECT_GE(icon.width(), 128);
    EXPECT_TRUE(icon.hasAlphaChannel());
}

TEST(ShippedFiles, UnreadablePointerImageIsAnError)
{
    TempDir dir;
    // Content that is not an image and a file that does not exist both end as StepError.
    EXPECT_THROW(LoadCursorFile(dir.write("bad.cur", "not an image")), StepError);
    EXPECT_THROW(LoadCursorFile(dir.file("missing.cur")), StepError);
}
