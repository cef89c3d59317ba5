// Start-up restores the save options from the settings and writes them back; a stored value
// that is no truth value is reported and start-up goes on. It also names the program.
#include "error_trap.h"
#include "form1_fixture.h"
#include "title.h"

#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Procedure name that every expected "Type mismatch" report carries; the reports in these cases
// differ only by line number.
const QString kFormLoad = QStringLiteral("Quillmark2021/08/31.Form1.Form_Load");
// A marker, not a path: the test swaps it for DesktopWithSlash() before comparing, because the
// desktop folder differs from one machine to the next.
const QString kDesktop = QStringLiteral("<desktop>");

// One start-up scenario: the settings preset before the window exists, and what the window and the
// settings file must show afterwards.
struct StartCase {
    const char* name;
    // Only the keys listed are preset, and every other key stays missing; FirstStart's empty map
    // shows what start-up does with no stored values at all.
    std::map<SettingKey, QString> stored;
    QString text1;  // kDesktop: the desktop folder with "/"
    // frame3 is the one expected enabled state for Frame3, Text1 and PushButton6; in every case it
    // equals option1.
    bool option1, option2, frame3;
    QString storedOption1, storedOption2;  // afterwards
    // Lines passed to ErrorReportText; an empty list means no prompt of any kind, since the test
    // also compares the total prompt count.
    std::vector<int> reportedLines;
};

// gtest prints a failing parameter with this, so a failure shows the case name instead of a byte
// dump of the struct.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

class StartUp : public FormFixture, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, RestoresOptionsAndWritesThemBack)
{
    const StartCase& c = GetParam();
    // The preset must come before start(), because the values are restored while the window is
    // built.
    preset(c.stored);
    Form1& f = start();

    // FirstStart expects the desktop folder with "/", but ClearedText1StaysEmpty expects "": a
    // stored empty value is kept and is not replaced by the default.
    const QString text1 = c.text1 == kDesktop ? DesktopWithSlash() : c.text1;
    EXPECT_EQ(f.Text1()->text(), text1);
    EXPECT_EQ(f.Option1()->isChecked(), c.option1);
    EXPECT_EQ(f.Option2()->isChecked(), c.option2);
    EXPECT_EQ(f.Frame3()->isEnabled(), c.frame3);
    EXPECT_EQ(f.Text1()->isEnabled(), c.frame3);
    EXPECT_EQ(f.PushButton6()->isEnabled(), c.frame3);

    // Start-up writes back what it restored, so the stored Text1 equals the shown text, including
    // the desktop default on a first start.
    EXPECT_EQ(stored(SettingKey::Text1), text1);
    // A clean restore stores the canonical words: NumbersAndLetterCase presets "0" and "tRUE" and
    // then finds "False" and "True". In BothMaybeTwoReports the raw "maybe" and "Maybe" are still
    // stored afterwards.
    EXPECT_EQ(stored(SettingKey::Option1), c.storedOption1);
    EXPECT_EQ(stored(SettingKey::Option2), c.storedOption2);

    QStringList expected;
    for (int line : c.reportedLines)
        expected << ErrorReportText(kFormLoad, line, "Type mismatch");
    EXPECT_EQ(prompts.texts("errorReport"), expected);
    // calls counts every kind of prompt, so this also rules out any message besides the error
    // reports.
    EXPECT_EQ(prompts.calls.size(), c.reportedLines.size());
}

// The lambda turns each case name into the test name, so the names must be unique and valid as
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Settings, StartUp,
    ::testing::Values(
        StartCase {"FirstStart", {}, kDesktop, true, false, true, "True", "False", {}},
        StartCase {"ClearedText1StaysEmpty",
                   {{SettingKey::Text1, ""}},
                   "",
                   true,
                   false,
                   true,
                   "True",
                   "False",
                   {}},
        StartCase {"StoredFolderIsKept",
                   {{SettingKey::Text1, "/srv/tiff out/"}},
                   "/srv/tiff out/",
                   true,
                   false,
                   true,
                   "True",
                   "False",
                   {}},
        StartCase {"BothFalseSelectNeither",
                   {{SettingKey::Option1, "False"}, {SettingKey::Option2, "False"}},
                   kDesktop,
                   false,
                   false,
                   false,
                   "False",
                   "False",
                   {}},
        StartCase {"BothTrueOption2Wins",
                   {{SettingKey::Option1, "True"}, {SettingKey::Option2, "True"}},
                   kDesktop,
                   false,
                   true,
                   false,
                   "False",
                   "True",
                   {}},
        StartCase {"NumbersAndLetterCase",
                   {{SettingKey::Option1, "0"}, {SettingKey::Option2, "tRUE"}},
                   kDesktop,
                   false,
                   true,
                   false,
                   "False",
                   "True",
                   {}},
        // Option1 keeps its design state; the steps after it still run.
        StartCase {"Option1MaybeIsReportedAndStartUpGoesOn",
                   {{SettingKey::Option1, "maybe"}, {SettingKey::Option2, "True"}},
                   kDesktop,
                   false,
                   true,
                   false,
                   "False",
                   "True",
                   {122}},
        // Selecting Option1 writes Option2 as well; the stored text is still the one restored.
        StartCase {"Option2MaybeIsReported",
                   {{SettingKey::Option2, "maybe"}},
                   kDesktop,
                   true,
                   false,
                   true,
                   "True",
                   "False",
                   {124}},
        StartCase {"BothMaybeTwoReports",
                   {{SettingKey::Option1, "maybe"}, {SettingKey::Option2, "Maybe"}},
                   kDesktop,
                   true,
                   false,
                   true,
                   "maybe",
                   "Maybe",
                   {122, 124}}),
    [](const auto& info) { return std::string(info.param.name); });

class Naming : public FormFixture {};

// The captions as the window system shows them are checked in caption_test.cpp.
TEST_F(Naming, TheApplicationTitleIsShortAndTheCaptionStays)
{
    Form1& f = start();
    // The short application title and the longer window caption are two fixed texts.
    EXPECT_EQ(ApplicationTitle(), "Quillmark Converter");
    EXPECT_EQ(f.windowTitle(), "Quillmark Converter Software");
    // A first start with no settings must ask the user nothing.
    EXPECT_TRUE(prompts.calls.empty());
}

class Options : public FormFixture {};

TEST_F(Options, ClicksWriteBothKeysAndSwitchFrame3)
{
    Form1& f = start();
    // Option1 and Option2 act as one radio group, and a click writes both keys, not only the
    // clicked one.
    f.Option2()->click();
    EXPECT_FALSE(f.Option1()->isChecked());
    EXPECT_EQ(stored(SettingKey::Option1), "False");
    EXPECT_EQ(stored(SettingKey::Option2), "True");
    // Frame3's state reaches its contents, so the folder box and its button are switched with it.
    EXPECT_FALSE(f.Text1()->isEnabled());
    EXPECT_FALSE(f.PushButton6()->isEnabled());

    f.Option1()->click();
    EXPECT_EQ(stored(SettingKey::Option1), "True");
    EXPECT_EQ(stored(SettingKey::Option2), "False");
    EXPECT_TRUE(f.Text1()->isEnabled());

    // Restarting shows that the last click, on Option1, is what the next start restores.
    start();
    EXPECT_TRUE(form->Option1()->isChecked());
    EXPECT_TRUE(prompts.calls.empty());
}

TEST_F(Options, TypingWritesEveryKeystrokeAndAClearedBoxComesBackEmpty)
{
    // The preset gives typing a known text to append to.
    preset({{SettingKey::Text1, "/out/"}});
    Form1& f = start();
    // Sends only a key press, with no release; text is the character the line edit inserts, and it
    // stays empty for shortcuts and Backspace.
    const auto key = [&](int code, Qt::KeyboardModifiers mods = Qt::NoModifier,
                         const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, code, mods, text);
        QCoreApplication::sendEvent(f.Text1(), &press);
    };
    // Moves the cursor to the end without selecting, so "/out/" plus "a" becomes "/out/a".
    f.Text1()->end(false);
    key(Qt::Key_A, Qt::NoModifier, "a");
    // Each keystroke is written at once, not when the box loses focus.
    EXPECT_EQ(stored(SettingKey::Text1), "/out/a");
    key(Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_EQ(stored(SettingKey::Text1), "/out/ab");
    // Ctrl+A selects everything, so the following Backspace deletes the whole text.
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    EXPECT_EQ(f.Text1()->text(), "");
    EXPECT_EQ(stored(SettingKey::Text1), "");

    // The empty stored Text1 comes back empty instead of falling back to the desktop default, and
    // start-up writes "" again.
    start();
    EXPECT_EQ(form->Text1()->text(), "");
    EXPECT_EQ(stored(SettingKey::Text1), "");
}

// The browse button "...": the picker starts at LastFolder, and the answer fills Text1 with
// exactly one trailing separator.
struct BrowseCase {
    const char* name;
    // What the scripted picker returns; "" stands for Cancel.
    QString answer;
    QString text1;
    // Expected stored LastFolderDot; the Cancel case expects "<absent>" instead of a folder.
    QString lastFolderDot;
};

void PrintTo(const BrowseCase& c, std::ostream* os) { *os << c.name; }

class Browse : public FormFixture, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(Browse, FillsText1FromThePicker)
{
    const BrowseCase& c = GetParam();
    // LastFolder is preset so the picker's starting folder can be checked; "/before/" is what a
    // Cancel must leave in Text1.
    preset({{SettingKey::Text1, "/before/"}, {SettingKey::LastFolder, "/srv/last"}});
    Form1& f = start();
    prompts.pickFolderAnswers.push_back(c.answer);

    f.PushButton6()->click();

    // ASSERT stops the test here if the click prompted anything else, before calls[0] is read.
    ASSERT_EQ(prompts.calls.size(), 1u);
    EXPECT_EQ(prompts.calls[0].kind, "pickFolder");
    EXPECT_EQ(prompts.calls[0].text, "Please select folder:");
    // The picker starts from LastFolder, not from Text1.
    EXPECT_EQ(prompts.calls[0].extra, "/srv/last");
    EXPECT_EQ(f.Text1()->text(), c.text1);
    EXPECT_EQ(stored(SettingKey::Text1), c.text1);
    // LastFolderDot keeps the answer as picked: "/home/u/out" gives Text1 "/home/u/out/" but
    // LastFolderDot "/home/u/out", and "/" gives "/" for both.
    EXPECT_EQ(stored(SettingKey::LastFolderDot), c.lastFolderDot);
    // A pick leaves LastFolder itself unchanged.
    EXPECT_EQ(stored(SettingKey::LastFolder), "/srv/last");
    EXPECT_TRUE(f.Option1()->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Answers, Browse,
                         ::testing::Values(BrowseCase {"CancelChangesNothing", "", "/before/",
                                                       "<absent>"},
                                           BrowseCase {"FolderGetsOneSeparator", "/home/u/out",
                                                       "/home/u/out/", "/home/u/out"},
                                           BrowseCase {"RootStaysSingle", "/", "/", "/"},
                                           BrowseCase {"FolderWithBlanks", "/home/u/my docs",
                                                       "/home/u/my docs/", "/home/u/my docs"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Options, RefusedWritesAreShownAndTheWindowGoesOn)
{
    // A folder where the settings file should be: every write is refused.
    ASSERT_TRUE(QDir().mkpath(iniFile()));
    // The writes fail, but start-up still shows the defaults.
    Form1& f = start();
    EXPECT_EQ(f.Text1()->text(), DesktopWithSlash());
    EXPECT_TRUE(f.Option1()->isChecked());
    EXPECT_TRUE(f.Frame3()->isEnabled());
    const QStringList messages = prompts.texts("message");
    // One message for each refused write-back, in the order Text1, Option1, Option2.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_TRUE(messages[0].startsWith("Could not save the setting Text1"))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[1].startsWith("Could not save the setting Option1"));
    EXPECT_TRUE(messages[2].startsWith("Could not save the setting Option2"));
    // Recording the sample list is a start-up step, so its refused write is reported there.
    const QStringList reports = prompts.texts("errorReport");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith("Could not save the setting Snapshot"))
        << reports[0].toStdString();
    // The report names the start-up step and the line where that step failed.
    EXPECT_TRUE(reports[0].contains("Form1.Form_Load at line 114"));

    f.Option2()->click();
    EXPECT_FALSE(f.Frame3()->isEnabled());
    // The click still switches Frame3, and its two refused writes, Option1 and Option2, add two
    // messages: 3 + 2 = 5.
    EXPECT_EQ(prompts.texts("message").size(), 5);
}
