// The pointer's hover rules, the routing of the list's and buttons' events to the handlers,
// and closing.
#include "error_trap.h"
#include "form1_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

namespace {

// Where a move lands: a control and a point on it that is not covered by a child.
struct Spot {
    const char* name;
    // A function, because the table is built before any window exists; it is called on the started
    // form.
    std::function<QWidget*(Form1&)> widget;
    QPoint pos;
};

// Every button is entered at (5, 5), a point on the button itself.
const std::vector<Spot> kButtons = {
    {"PushButton1", [](Form1& f) { return f.PushButton1(); }, {5, 5}},
    {"PushButton2", [](Form1& f) { return f.PushButton2(); }, {5, 5}},
    {"PushButton3", [](Form1& f) { return f.PushButton3(); }, {5, 5}},
    {"PushButton4", [](Form1& f) { return f.PushButton4(); }, {5, 5}},
    {"PushButton5", [](Form1& f) { return f.PushButton5(); }, {5, 5}},
    {"PushButton6", [](Form1& f) { return f.PushButton6(); }, {5, 5}},
};
// For the list the move goes to its viewport, the widget that receives the mouse events of a Qt
// item view.
const std::vector<Spot> kSurfaces = {
    {"Form1", [](Form1& f) -> QWidget* { return &f; }, {2, 2}},
    {"Frame1", [](Form1& f) -> QWidget* { return f.Frame1(); }, {4, 115}},
    {"Frame3", [](Form1& f) -> QWidget* { return f.Frame3(); }, {4, 4}},
    {"ListView1", [](Form1& f) { return f.ListView1()->viewport(); }, {10, 10}},
};

}  // namespace

class Pointer : public FormFixture {};

TEST_F(Pointer, HandOverButtonsArrowOverSurfaces)
{
    shipCursor();
    Form1& f = start();
    // shipCursor places the cursor file, so start loads a custom image; without it the next test
    // sees none.
    ASSERT_TRUE(f.pointer().hasCustomImage());
    for (const Spot& button : kButtons) {
        // Every pairing of button and surface, so each surface must bring back the arrow whichever
        // button set the hand.
        for (const Spot& surface : kSurfaces) {
            SCOPED_TRACE(std::string(button.name) + " then " + surface.name);
            MoveOver(button.widget(f), button.pos);
            EXPECT_EQ(f.pointer().value(), MousePointer::Custom);
            // The custom image shows as a bitmap cursor.
            EXPECT_EQ(f.cursor().shape(), Qt::BitmapCursor);
            MoveOver(surface.widget(f), surface.pos);
            EXPECT_EQ(f.pointer().value(), MousePointer::Default);
            EXPECT_EQ(f.cursor().shape(), Qt::ArrowCursor);
        }
    }
    // Controls without a rule of their own leave the pointer as it is.
    MoveOver(f.PushButton1(), {5, 5});
    MoveOver(f.Option1(), {5, 5});
    MoveOver(f.Text1(), {5, 5});
    MoveOver(f.ProgressBar1(), {5, 5});
    EXPECT_EQ(f.pointer().value(), MousePointer::Custom);
    // No prompt shows that no move raised an error report.
    EXPECT_TRUE(prompts.calls.empty());
}

TEST_F(Pointer, WithoutTheCursorFileButtonsShowTheArrow)
{
    Form1& f = start();
    EXPECT_FALSE(f.pointer().hasCustomImage());
    MoveOver(f.PushButton2(), {5, 5});
    // The value turns Custom even without the image, but what shows is the arrow.
    EXPECT_EQ(f.pointer().value(), MousePointer::Custom);
    EXPECT_EQ(f.cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(prompts.calls.empty());
}

TEST_F(Pointer, HourglassSurvivesEveryMove)
{
    shipCursor();
    Form1& f = start();
    // A busy pointer set once must outlast every hover rule, over buttons and surfaces alike.
    f.pointer().set(MousePointer::Hourglass);
    std::vector<Spot> all = kButtons;
    all.insert(all.end(), kSurfaces.begin(), kSurfaces.end());
    for (const Spot& spot : all) {
        SCOPED_TRACE(spot.name);
        MoveOver(spot.widget(f), spot.pos);
        EXPECT_EQ(f.pointer().value(), MousePointer::Hourglass);
        EXPECT_EQ(f.cursor().shape(), Qt::WaitCursor);
    }
}

namespace {

// Every control of the window (not of its dialogs), with the pointer it shows.
std::map<QWidget*, Qt::CursorShape> ControlPointers(Form1& f)
{
    std::map<QWidget*, Qt::CursorShape> shapes;
    // A QDialog owned by the form is a window of its own, so the window() test leaves out its
    // controls.
    for (QWidget* control : f.findChildren<QWidget*>())
        if (control->window() == &f)
            shapes[control] = control->cursor().shape();
    return shapes;
}

std::string Describe(const QWidget* control)
{
    return std::string(control->metaObject()->className()) + " " +
           control->objectName().toStdString();
}

}  // namespace

TEST_F(Pointer, HourglassShowsOverEveryControlWhichGetsItsOwnPointerBack)
{
    shipCursor();
    Form1& f = start();
    // A dialog of the window is a window of its own and keeps its pointer.
    QDialog dialog(&f);
    auto* dialogText = new QLineEdit(&dialog);
    // Taken before the hourglass, with Text1's I-beam among them, so that restoring can be
    // compared control by control.
    const auto before = ControlPointers(f);
    ASSERT_EQ(before.at(f.Text1()), Qt::IBeamCursor);

    // The run sets the hourglass again at each document.
    f.pointer().set(MousePointer::Hourglass);
    f.pointer().set(MousePointer::Hourglass);
    for (const auto& [control, shape] : ControlPointers(f)) {
        SCOPED_TRACE(Describe(control));
        EXPECT_EQ(shape, Qt::WaitCursor);
    }
    EXPECT_EQ(f.pointer().value(), MousePointer::Hourglass);
    // The dialog's line edit keeps its I-beam, since the hourglass reaches only the window's own
    // controls.
    EXPECT_EQ(dialogText->cursor().shape(), Qt::IBeamCursor);

    f.pointer().set(MousePointer::Default);
    EXPECT_EQ(ControlPointers(f), before);
    EXPECT_EQ(f.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Pointer, APointerTheListChoosesWhileBusyShowsOnlyAfterwards)
{
    Form1& f = start();
    QTreeWidget* list = f.ListView1();
    list->addTopLevelItem(new QTreeWidgetItem(QStringList {"/a.doc"}));
    QWidget* viewport = list->viewport();
    // The centre of the one row, in viewport coordinates, where the events below are sent.
    const QPoint onRow = list->visualItemRect(list->topLevelItem(0)).center();
    const auto mouse = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(onRow), QPointF(viewport->mapToGlobal(onRow)), Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
    };

    f.pointer().set(MousePointer::Hourglass);
    // Pressing a row takes it up with the drag pointer; without drag.ico, the closed hand.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(viewport->cursor().shape(), Qt::WaitCursor);
    f.pointer().set(MousePointer::Default);
    EXPECT_EQ(viewport->cursor().shape(), Qt::ClosedHandCursor);

    f.pointer().set(MousePointer::Hourglass);
    // The release makes the list choose the arrow, which likewise waits for the end of the busy
    // time.
    mouse(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_EQ(viewport->cursor().shape(), Qt::WaitCursor);
    f.pointer().set(MousePointer::Default);
    EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(prompts.calls.empty());
}

TEST_F(Pointer, UnreadableCursorFileIsReportedAndStartUpGoesOn)
{
    // A cursor file that is there but is no image.
    program.write("HAND-M.CUR", "not an image");
    Form1& f = start();
    EXPECT_FALSE(f.pointer().hasCustomImage());
    const QStringList reports = prompts.texts("errorReport");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains("HAND-M.CUR")) << reports[0].toStdString();
    // The report names Form_Load and step 110, the step that loads the cursor.
    EXPECT_TRUE(reports[0].contains("in Quillmark2021/08/31.Form1.Form_Load at line 110\r\r"));
    // Later start-up steps still ran: the list got its two columns, and Option1 was stored as
    // "True".
    EXPECT_EQ(f.ListView1()->columnCount(), 2);
    EXPECT_EQ(stored(SettingKey::Option1), "True");
}

// Records which handler each event reaches.
class RecordingForm : public Form1 {
public:
    using Form1::Form1;
    QStringList calls;

    // Each override replaces the real handler, so the recorded names show only the routing, and
    // nothing the handlers would do.
    void PushButton1_Click() override { calls << "PushButton1_Click"; }
    void PushButton2_Click() override { calls << "PushButton2_Click"; }
    void PushButton3_Click() override { calls << "PushButton3_Click"; }
    void PushButton4_Click() override { calls << "PushButton4_Click"; }
    void PushButton5_Click() override { calls << "PushButton5_Click"; }
    void ListView1_DblClick() override { calls << "DblClick"; }
    void ListView1_KeyDown(int key, Qt::KeyboardModifiers shift) override
    {
        calls << QString("KeyDown %1 %2").arg(key).arg(int(shift));
    }
    void ListView1_MouseDown() override { calls << "MouseDown"; }
    void ListView1_ItemClick(QTreeWidgetItem* item) override
    {
        calls << "ItemClick " + item->text(0) + (item->isSelected() ? " selected" : "");
    }
    void ListView1_MouseMove(QPoint pos) override
    {
        calls << QString("MouseMove %1,%2").arg(pos.x()).arg(pos.y());
    }
    void ListView1_MouseUp() override { calls << "MouseUp"; }
    // Ignoring data without URLs is what makes the text drag below end refused.
    void ListView1_OLEDragOver(QDragMoveEvent* event) override
    {
        calls << "DragOver";
        if (!event->mimeData()->hasUrls())
            event->ignore();
    }
    void ListView1_OLEDragDrop(QDropEvent*) override { calls << "DragDrop"; }
};

class Routing : public FormFixture {};

TEST_F(Routing, ButtonsReachTheirClickHandlers)
{
    // Starting the subclass makes the window's events reach these overrides.
    auto& f = start<RecordingForm>();
    for (QPushButton* b :
         {f.PushButton1(), f.PushButton2(), f.PushButton3(), f.PushButton4(), f.PushButton5()})
        b->click();
    EXPECT_EQ(f.calls, QStringList({"PushButton1_Click", "PushButton2_Click", "PushButton3_Click",
                                    "PushButton4_Click", "PushButton5_Click"}));
}

TEST_F(Routing, ListMouseAndKeyEventsReachTheirHandlers)
{
    auto& f = start<RecordingForm>();
    QTreeWidget* list = f.ListView1();
    for (const char* text : {"/a.doc", "/b.doc", "/c.doc"})
        list->addTopLevelItem(new QTreeWidgetItem(QStringList {text}));
    QWidget* viewport = list->viewport();
    const QPoint onB = list->visualItemRect(list->topLevelItem(1)).center();
    const QPoint onC = list->visualItemRect(list->topLevelItem(2)).center();
    const auto mouse = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
    };

    // Press on b, move to c with the button held, release on c, double-click on c, then
    // Shift+Delete on the list itself.
    mouse(QEvent::MouseButtonPress, onB, Qt::LeftButton);
    mouse(QEvent::MouseMove, onC, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, onC, Qt::NoButton);
    mouse(QEvent::MouseButtonDblClick, onC, Qt::LeftButton);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier);
    QCoreApplication::sendEvent(list, &del);

    // ItemClick sees b already selected, so the press selects the row before that handler runs;
    // MouseMove gets the viewport position.
    EXPECT_EQ(f.calls,
              QStringList(
                  {"MouseDown", "ItemClick /b.doc selected",
                   QString("MouseMove %1,%2").arg(onC.x()).arg(onC.y()), "MouseUp", "DblClick",
                   QString("KeyDown %1 %2").arg(int(Qt::Key_Delete)).arg(int(Qt::ShiftModifier))}));
    // A move with the button held moves nothing by itself: rows belong to the handlers.
    EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
    EXPECT_TRUE(prompts.calls.empty());
}

TEST_F(Routing, DragsReachTheHandlersWhichMayRefuseThem)
{
    auto& f = start<RecordingForm>();
    QWidget* viewport = f.ListView1()->viewport();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.doc")});
    QMimeData text;
    text.setText("plain words");

    QDragEnterEvent enterFiles(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton,
                               Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enterFiles);
    // The drop is delivered only to a widget that accepted the drag's entry, so this acceptance
    // lets the drop below arrive.
    EXPECT_TRUE(enterFiles.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());

    QDragEnterEvent enterText(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton,
                              Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enterText);
    EXPECT_FALSE(enterText.isAccepted());

    // Entering reaches the DragOver handler too, so there are two DragOver calls, one for each
    // entry.
    EXPECT_EQ(f.calls, QStringList({"DragOver", "DragDrop", "DragOver"}));
    // The recording DragDrop adds nothing, which shows no other code added the dropped file.
    EXPECT_EQ(f.ListView1()->topLevelItemCount(), 0);
}

class Closing : public FormFixture {};

TEST_F(Closing, ClosingTheIdleWindowEndsTheEventLoop)
{
    Form1& f = start();
    f.show();
    // A zero-delay timer closes the window once exec has started its loop.
    QTimer::singleShot(0, &f, [&f] { f.close(); });
    // A safety net only: without it a failure would hang until the test's time limit.
    QObject guard;
    // Tied to guard, the timer is cancelled when guard is destroyed at the test's end, so it
    // cannot fire in a later test.
    QTimer::singleShot(10000, &guard, [] { QCoreApplication::exit(7); });
    // An exit code of 7 here would mean closing did not end the loop.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(f.isVisible());
}

namespace {

// A child process that ends without cleaning up leaves its temporary folders inside `folder`.
class ChildTempFolder {
public:
    // Sets TMPDIR for the child processes of death tests; the destructor puts back the earlier
    // value.
    explicit ChildTempFolder(const QString& folder) : saved_(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~ChildTempFolder()
    {
        // qgetenv gives empty both for an unset and for an empty TMPDIR, so either one is restored
        // as unset.
        if (saved_.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved_);
    }

private:
    QByteArray saved_;
};

// Drags a folder from a file manager onto the list and drops it there.
void DropOnList(Form1& f, const QString& path)
{
    // The data lives on the stack for the whole call, which is enough because both events are sent
    // synchronously.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QWidget* viewport = f.ListView1()->viewport();
    // The drop goes to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
}

}  // namespace

// Closing during a conversion stops the run first: WindowRun.ClosingMidRunStopsTheRunCleanly.

TEST_F(Closing, ClosingDuringTheWalkOfADroppedFolderEndsTheProgramAtOnce)
{
    // The threadsafe style runs the test binary afresh for the child instead of forking a process
    // that already has Qt's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Temporary folders that the abruptly ending child leaves behind land in store, which the
    // fixture removes.
    const ChildTempFolder tmp(store.path());
    program.write("tree/a.doc");
    program.write("tree/sub/b.doc");
    // Only exit code 0 passes; reaching std::exit(3), or the 10-second timer's exit(7) followed by
    // it, fails the test.
    EXPECT_EXIT(
        {
            Form1& f = start();
            f.show();
            DropOnList(f, program.file("tree"));
            // The walk follows the drop from the event loop and lets window events run at each
            // folder: the close arrives in the first.
            QTimer::singleShot(0, &f, [&f] { f.close(); });
            QTimer::singleShot(10000, [] { QCoreApplication::exit(7); });
            QApplication::exec();
            std::exit(3);  // not reached when closing ends the walk
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Closing, AfterTheWalkOfADropClosingEndsTheEventLoopAsUsual)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder tmp(store.path());
    // A single document, one folder down, so the expected count of 1 shows the walk went into
    // subfolders.
    program.write("tree/sub/b.doc");
    // Run in a child: ending the program at once would end this test binary with success.
    EXPECT_EXIT(
        {
            Form1& f = start();
            f.show();
            DropOnList(f, program.file("tree"));
            // The walk that follows the drop from the event loop, before the close.
            QCoreApplication::sendPostedEvents();
            QTimer::singleShot(0, &f, [&f] { f.close(); });
            QTimer::singleShot(10000, [] { QCoreApplication::exit(7); });
            const bool ended = QApplication::exec() == 0;
            std::exit(ended && f.ListView1()->topLevelItemCount() == 1 ? 4 : 5);
        },
        ::testing::ExitedWithCode(4), "");
}
