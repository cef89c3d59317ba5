// The window's run from its buttons, with scripted dialogs and the fake worker: the page
// choices, Stop, closing mid-run, list editing during a run, and the first start's folder.
#include "output_choices.h"
#include "window_run_fixture.h"

#include <QPushButton>
#include <climits>

namespace {

TEST_F(WindowRun, PageChoicesReachTheWorkerAndSurviveARestart)
{
    Form1& first = startWindow();
    EXPECT_EQ(first.Combo1()->currentText(), QStringLiteral("Colour"));
    EXPECT_EQ(first.Combo2()->currentText(), QStringLiteral("200 dpi"));
    choose(first.Combo2(), QStringLiteral("300 dpi"));
    // Fax pages come at the fax resolutions only: the fine one is taken, the others refused.
    choose(first.Combo1(), QStringLiteral("Fax (Group 4)"));
    EXPECT_EQ(first.Combo2()->currentText(), QStringLiteral("204x196 fine"));
    choose(first.Combo2(), QStringLiteral("204x98 normal"));
    EXPECT_EQ(stored(SettingKey::ColorMode), QStringLiteral("bw"));
    EXPECT_EQ(stored(SettingKey::Fax), QStringLiteral("g4"));
    EXPECT_EQ(stored(SettingKey::Resolution), QStringLiteral("204x98"));

    Form1& f = startWindow();
    EXPECT_EQ(f.Combo1()->currentText(), QStringLiteral("Fax (Group 4)"));
    EXPECT_EQ(f.Combo2()->currentText(), QStringLiteral("204x98 normal"));
    addRows(f, {doc(QStringLiteral("a.doc"))});
    f.PushButton2()->click();
    choose(f.Combo1(), QStringLiteral("Grey"));
    choose(f.Combo2(), QStringLiteral("600 dpi"));
    f.PushButton2()->click();

    EXPECT_EQ(jobLines(),
              QStringList({QStringLiteral("bw 204 98 g4 auto"),
                           QStringLiteral("gray 600 600 - auto")}));
    EXPECT_EQ(prompts.texts(QStringLiteral("message")),
              QStringList({QStringLiteral("Done."), QStringLiteral("Done.")}));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/a.tiff")));
}

// The setting BlackAndWhite (only the settings file sets it) reaches the worker; a value the
// converter would refuse gives the default, as the other page settings do.
TEST_F(WindowRun, BlackAndWhiteSettingReachesTheWorker)
{
    for (const char* value : {"Threshold", "dither", "halftone", ""}) {
        preset({{SettingKey::ColorMode, QStringLiteral("bw")},
                {SettingKey::BlackAndWhite, QString::fromLatin1(value)}});
        Form1& f = startWindow();
        addRows(f, {doc(QStringLiteral("a.doc"))});
        f.PushButton2()->click();
    }
    EXPECT_EQ(jobLines(), QStringList({QStringLiteral("bw 200 200 - threshold"),
                                       QStringLiteral("bw 200 200 - dither"),
                                       QStringLiteral("bw 200 200 - auto"),
                                       QStringLiteral("bw 200 200 - auto")}));
}

// Leaving a fax page type restores the resolution chosen before it, or the default after a
// start with fax stored: fax resolutions have non-square pixels.
TEST_F(WindowRun, LeavingFaxRestoresTheResolution)
{
    Form1& f = startWindow();
    choose(f.Combo2(), QStringLiteral("300 dpi"));
    choose(f.Combo1(), QStringLiteral("Fax (Group 3)"));
    choose(f.Combo2(), QStringLiteral("204x98 normal"));
    choose(f.Combo1(), QStringLiteral("Fax (Group 4)"));
    EXPECT_EQ(f.Combo2()->currentText(), QStringLiteral("204x98 normal"));
    choose(f.Combo1(), QStringLiteral("Grey"));
    EXPECT_EQ(f.Combo2()->currentText(), QStringLiteral("300 dpi"));
    EXPECT_EQ(stored(SettingKey::Resolution), QStringLiteral("300"));

    choose(f.Combo1(), QStringLiteral("Fax (Group 4)"));
    Form1& again = startWindow();
    EXPECT_EQ(again.Combo2()->currentText(), QStringLiteral("204x196 fine"));
    choose(again.Combo1(), QStringLiteral("Colour"));
    EXPECT_EQ(again.Combo2()->currentText(), QStringLiteral("200 dpi"));
    EXPECT_EQ(stored(SettingKey::Resolution), QStringLiteral("200"));
}

// Stop ends the document in hand without leaving any of its TIFF, starts no other, removes the
// run's files and says how many were converted. The buttons that cannot act are disabled
// meanwhile, and the progress tells which document of how many.
TEST_F(WindowRun, StopEndsTheRunWithoutAHalfWrittenTiff)
{
    Form1& f = startWindow();
    const QString a = doc(QStringLiteral("in/a.doc"));
    const QString b = tmp.write(QStringLiteral("in/b.doc"), "partial");
    const QString c = doc(QStringLiteral("in/c.doc"));
    addRows(f, {a, b, c});
    QStringList seen;
    clock.onPoll = [&](int poll) {
        if (poll != 1 || !f.ConversionBusy)
            return;
        seen << f.ProgressBar1()->text() + QStringLiteral(" / ") + f.PushButton2()->text() +
                    (f.PushButton3()->isEnabled() ? " / clear" : "") +
                    (f.Combo1()->isEnabled() ? " / colour" : "");
        if (f.ProgressBar1()->text().contains(QLatin1String("b.doc"))) {
            ASSERT_TRUE(WaitForPartialFile(out));
            clock.releaseAt = INT_MAX;
            f.PushButton2()->click();
            EXPECT_FALSE(f.PushButton2()->isEnabled());
        }
    };

    f.PushButton2()->click();

    EXPECT_EQ(seen, QStringList({QStringLiteral("Processing: a.doc (1 of 3) / Stop"),
                                 QStringLiteral("Processing: b.doc (2 of 3) / Stop")}));
    EXPECT_EQ(FakeLog(tmp.file(QStringLiteral("log"))), QStringList({a, b}));
    EXPECT_EQ(prompts.texts(QStringLiteral("message")),
              QStringList({QStringLiteral(
                  "Stopped.\n\nThe run was stopped: 1 of 3 documents converted.")}));
    ASSERT_TRUE(QFile::remove(out + QStringLiteral("/a.tiff")));
    expectNoRunLeftovers();
    EXPECT_EQ(f.PushButton2()->text(), QStringLiteral("Start Saving As TIFF"));
    EXPECT_TRUE(f.PushButton2()->isEnabled());
    EXPECT_TRUE(f.PushButton3()->isEnabled());
    EXPECT_FALSE(f.pointer().busy());
}

// Closing the window in the middle of a run stops it as Stop does, and the program ends
// without a closing message.
TEST_F(WindowRun, ClosingMidRunStopsTheRunCleanly)
{
    Form1& f = startWindow();
    f.show();
    addRows(f, {tmp.write(QStringLiteral("in/a.doc"), "partial"), doc(QStringLiteral("in/b.doc"))});
    clock.onPoll = [&](int poll) {
        if (poll != 1)
            return;
        ASSERT_TRUE(WaitForPartialFile(out));
        clock.releaseAt = INT_MAX;
        f.close();
    };

    f.PushButton2()->click();

    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(f.ConversionBusy);
    EXPECT_EQ(FakeLog(tmp.file(QStringLiteral("log"))).size(), 1);
    EXPECT_TRUE(prompts.calls.empty());
    expectNoRunLeftovers();
}

// The list's second column tells what became of each document of the last run, the rows a
// stop left included; it is emptied when the list changes.
TEST_F(WindowRun, TheStatusColumnTellsWhatBecameOfEachDocument)
{
    Form1& f = startWindow();
    addRows(f, {doc(QStringLiteral("in/a.doc")), doc(QStringLiteral("in/x/a.doc")),
                doc(QStringLiteral("in/bad.doc"), QStringLiteral("fail 5 broken table")),
                doc(QStringLiteral("in/four.doc")), doc(QStringLiteral("in/five.doc"))});
    clock.onPoll = [&](int poll) {
        if (poll == 1 && f.ProgressBar1()->text().contains(QLatin1String("four.doc"))) {
            clock.releaseAt = INT_MAX;
            f.PushButton2()->click();
        }
    };

    f.PushButton2()->click();

    QStringList outcomes;
    for (int i = 0; i < f.ListView1()->topLevelItemCount(); ++i)
        outcomes << f.ListView1()->topLevelItem(i)->text(1);
    EXPECT_EQ(outcomes.join(u'|').toStdString(),
              "converted|converted as a (2).tiff|failed: broken table|not converted (stopped)|"
              "not converted (stopped)");
    addRows(f, {doc(QStringLiteral("in/f.doc"))});
    for (int i = 0; i < f.ListView1()->topLevelItemCount(); ++i)
        EXPECT_EQ(f.ListView1()->topLevelItem(i)->text(1), QString()) << i;
}

// A folder scan that ends in the middle of a run leaves the run busy: the list cannot be
// cleared under it, and every listed document is converted, the scan's included.
TEST_F(WindowRun, AScanDuringARunLeavesTheRunBusy)
{
    Form1& f = startWindow();
    const QStringList rows = {doc(QStringLiteral("in/a.doc")), doc(QStringLiteral("in/b.doc"))};
    addRows(f, rows);
    const QString more = tmp.mkdir(QStringLiteral("more"));
    tmp.write(QStringLiteral("more/c.docx"));
    tmp.write(QStringLiteral("more/d.odt"));
    tmp.write(QStringLiteral("more/e.txt"));
    bool checked = false;
    clock.onPoll = [&](int poll) {
        if (poll != 1 || checked)
            return;
        checked = true;
        prompts.inputAnswers = {QStringLiteral("docx; .odt")};
        prompts.pickFolderAnswers = {more};
        f.PushButton4()->click();
        EXPECT_EQ(f.ListView1()->topLevelItemCount(), 4);
        EXPECT_TRUE(f.pointer().busy());
        EXPECT_EQ(f.cursor().shape(), Qt::WaitCursor);
        f.PushButton3_Click();
        f.ListView1()->setCurrentItem(f.ListView1()->topLevelItem(1));
        f.ListView1_DblClick();
        EXPECT_EQ(f.ListView1()->topLevelItemCount(), 4);
    };

    f.PushButton2()->click();

    EXPECT_TRUE(checked);
    // The documents the scan added are converted by the run as well.
    EXPECT_EQ(FakeLog(tmp.file(QStringLiteral("log"))),
              rows + QStringList({more + QStringLiteral("/c.docx"), more + QStringLiteral("/d.odt")}));
    EXPECT_TRUE(prompts.texts(QStringLiteral("errorReport")).isEmpty());
    EXPECT_EQ(prompts.texts(QStringLiteral("message")), QStringList({QStringLiteral("Done.")}));
    EXPECT_FALSE(f.pointer().busy());
    f.PushButton3()->click();
    EXPECT_EQ(f.ListView1()->topLevelItemCount(), 0);
}

// A first start offers the desktop folder of the user's desktop settings when it exists, and
// the home folder otherwise.
TEST_F(FormFixture, FirstStartOffersAnExistingFolder)
{
    const TempDir home;
    const ScopedEnv homeVar("HOME", QFile::encodeName(home.path()));
    const ScopedEnv config("XDG_CONFIG_HOME",
                           QFile::encodeName(home.mkdir(QStringLiteral("config"))));
    home.write(QStringLiteral("config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");

    EXPECT_EQ(start().Text1()->text(), home.path() + u'/');

    QFile::remove(iniFile());
    home.mkdir(QStringLiteral("Bureau"));
    EXPECT_EQ(start().Text1()->text(), home.path() + QStringLiteral("/Bureau/"));
}

}  // namespace
