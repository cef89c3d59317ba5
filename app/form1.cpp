#include "form1.h"

#include "add_files.h"
#include "add_folder.h"
#include "cursor_file.h"
#include "default_folder.h"
#include "drop_files.h"
#include "error_trap.h"
#include "list_editing.h"
#include "output_choices.h"
#include "paths.h"
#include "run.h"
#include "run_view.h"
#include "samples.h"
#include "skin.h"
#include "title.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolTip>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>

namespace {

const QString kFormLoadPath = QStringLiteral("Quillmark2021/08/31.Form1.Form_Load");
const QString kBrowsePath = QStringLiteral("Quillmark2021/08/31.Form1.PushButton6_Click");

const QString kListToolTip = QStringLiteral(
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
    "window to reveal full names.");

QFont arialBold(qreal points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(Form1::Twips(left), Form1::Twips(top), Form1::Twips(width),
                   Form1::Twips(height));
}

}  // namespace

int Form1::Twips(int twips) { return qRound(double(twips) / kTwipsPerPixel); }

Form1::Form1(Prompts& prompts, Settings& settings, QString programFolder)
    : pointer_(this), context_ {{prompts, settings, std::move(programFolder)}, pointer_}
{
    if (context_.programFolder.size() > 1 && context_.programFolder.endsWith(kPathSeparator))
        context_.programFolder.chop(1);
    buildControls();
    rowMover_ = std::make_unique<RowMover>(context_, *listView1_);
    connectHandlers();
    Form_Load();
}

Form1::~Form1()
{
    // The list's model is reset while QWidget deletes the children, when this is no longer a
    // Form1: its handlers must not run then.
    listView1_->model()->disconnect(this);
}

void Form1::buildControls()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(Twips(8040), Twips(6675));
    setFont(arialBold(9));
    // White in the design; the skin turns it into the button face.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);

    // Created in tab order, so the focus chain follows it.
    listView1_ = new QTreeWidget(this);
    listView1_->setObjectName(QStringLiteral("ListView1"));
    listView1_->setFont(arialBold(9));
    listView1_->setToolTip(kListToolTip);
    listView1_->setColumnCount(0);
    listView1_->setRootIsDecorated(false);
    listView1_->setUniformRowHeights(true);
    listView1_->setAllColumnsShowFocus(true);
    // Shift, Ctrl and Ctrl+A select several rows, which Delete then removes together.
    listView1_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listView1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Wider than the list when the user drags the divider, so long paths scroll into view.
    listView1_->header()->setStretchLastSection(false);
    listView1_->header()->setSectionsMovable(false);
    // Files come in from outside; rows never leave by dragging.
    listView1_->setDragEnabled(false);
    listView1_->setDragDropMode(QAbstractItemView::DropOnly);
    listView1_->setAcceptDrops(true);
    listView1_->viewport()->setAcceptDrops(true);
    place(listView1_, 120, 120, 7800, 2535);

    progressBar1_ = new TextProgressBar(this);
    progressBar1_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar1_->setValue(0);
    progressBar1_->setText(QStringLiteral("Progress Bar"));
    place(progressBar1_, 120, 6160, 7800, 405);

    const auto button = [](QWidget* parent, const char* name, const QString& text) {
        auto* b = new QPushButton(text, parent);
        b->setObjectName(QLatin1String(name));
        b->setFont(arialBold(11.25));
        b->setAutoDefault(false);
        return b;
    };
    pushButton1_ = button(this, "PushButton1", QStringLiteral("Add Word File(s)"));
    place(pushButton1_, 120, 2750, 3840, 405);
    pushButton4_ = button(this, "PushButton4", QStringLiteral("Add All Word Files In Folder"));
    place(pushButton4_, 4080, 2750, 3840, 405);
    pushButton2_ = button(this, "PushButton2", QStringLiteral("Start Saving As TIFF"));
    place(pushButton2_, 120, 5640, 7800, 405);
    pushButton3_ = button(this, "PushButton3", QStringLiteral("Clear List"));
    place(pushButton3_, 120, 3255, 3840, 405);
    pushButton5_ = button(this, "PushButton5", QStringLiteral("Load Sample/Example Files"));
    place(pushButton5_, 4080, 3255, 3840, 405);

    frame1_ = new QGroupBox(QStringLiteral("Save Option"), this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    place(frame1_, 120, 3710, 7800, 1815);

    frame3_ = new QGroupBox(frame1_);
    frame3_->setObjectName(QStringLiteral("Frame3"));
    place(frame3_, 480, 510, 6840, 810);

    text1_ = new QLineEdit(frame3_);
    text1_->setObjectName(QStringLiteral("Text1"));
    place(text1_, 240, 300, 5670, 345);

    pushButton6_ = button(frame3_, "PushButton6", QStringLiteral("..."));
    place(pushButton6_, 6000, 300, 600, 345);

    option1_ = new QRadioButton(QStringLiteral("Save results to this folder:"), frame1_);
    option1_->setObjectName(QStringLiteral("Option1"));
    option1_->setChecked(true);
    place(option1_, 240, 300, 3615, 255);

    option2_ = new QRadioButton(QStringLiteral("Save results in folder of original file"), frame1_);
    option2_->setObjectName(QStringLiteral("Option2"));
    place(option2_, 240, 1410, 3615, 255);

    // The pages of the TIFFs, in the free space beside Option2.
    combo1_ = new QComboBox(frame1_);
    combo1_->setObjectName(QStringLiteral("Combo1"));
    combo1_->setToolTip(QStringLiteral("Pages of the TIFF files"));
    for (std::size_t i = 0; i < ColourChoices().size(); ++i)
        combo1_->addItem(QString::fromUtf8(ColourChoices()[i].label), int(i));
    place(combo1_, 3960, 1365, 1860, 345);
    combo2_ = new QComboBox(frame1_);
    combo2_->setObjectName(QStringLiteral("Combo2"));
    combo2_->setToolTip(QStringLiteral("Resolution of the TIFF files"));
    for (const ResolutionChoice& choice : ResolutionChoices())
        combo2_->addItem(QString::fromUtf8(choice.label), QString::fromUtf8(choice.resolution));
    place(combo2_, 5880, 1365, 1680, 345);

    const QList<QWidget*> tabOrder = {listView1_,   pushButton1_, pushButton4_, pushButton2_,
                                      pushButton3_, pushButton5_, text1_,       pushButton6_,
                                      option1_,     option2_,     combo1_,      combo2_};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // Hover rules need moves without a pressed button.
    setMouseTracking(true);
    for (QWidget* w : std::initializer_list<QWidget*> {frame1_, frame3_, listView1_->viewport(),
                                                       pushButton1_, pushButton2_, pushButton3_,
                                                       pushButton4_, pushButton5_, pushButton6_})
        w->setMouseTracking(true);

    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect();
    if (screen.isValid())
        move(screen.center() - rect().center());
}

void Form1::connectHandlers()
{
    connect(pushButton1_, &QPushButton::clicked, this, [this] { PushButton1_Click(); });
    connect(pushButton2_, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
    connect(pushButton3_, &QPushButton::clicked, this, [this] { PushButton3_Click(); });
    connect(pushButton4_, &QPushButton::clicked, this, [this] { PushButton4_Click(); });
    connect(pushButton5_, &QPushButton::clicked, this, [this] { PushButton5_Click(); });
    connect(pushButton6_, &QPushButton::clicked, this, [this] { PushButton6_Click(); });
    connect(option1_, &QRadioButton::clicked, this, [this] { Option1_Click(); });
    connect(option2_, &QRadioButton::clicked, this, [this] { Option2_Click(); });
    connect(text1_, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    connect(combo1_, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(combo2_, &QComboBox::activated, this, [this] { Combo2_Click(); });
    QAbstractItemModel* rows = listView1_->model();
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this] { listChanged(); });
    connect(rows, &QAbstractItemModel::rowsRemoved, this, [this] { listChanged(); });
    connect(rows, &QAbstractItemModel::modelReset, this, [this] { listChanged(); });
    connect(rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from) {
                if (from.column() == 0)
                    listChanged();
            });
    connect(listView1_, &QTreeWidget::itemPressed, this,
            [this](QTreeWidgetItem* item) { ListView1_ItemClick(item); });

    for (QObject* o : std::initializer_list<QObject*> {
             frame1_, frame3_, listView1_, listView1_->viewport(), pushButton1_, pushButton2_,
             pushButton3_, pushButton4_, pushButton5_, pushButton6_})
        o->installEventFilter(this);
}

void Form1::Form_Load()
{
    AppContext& ctx = context_;
    ErrorTrap trap(ctx.prompts, kFormLoadPath);

    trap.step(100, [&] { ApplySkin(this, ctx.programFolder); });
    trap.step(102, [&] { setWindowTitle(kProductName); });
    trap.step(104, [&] {
        // A missing icon leaves the platform's default, as a missing pointer image does.
        const QIcon icon(ctx.programFolder + QStringLiteral("/quillmark.png"));
        if (!icon.isNull())
            setWindowIcon(icon);
    });
    // The title stays the program's own: given to Qt as the display name, it would be shown
    // after every caption ("Application Error — Quillmark Converter"). Desktops list the
    // running program by its menu entry (the desktop file name set in main).
    trap.step(106, [&] { SetApplicationTitle(); });

    const QString cursorPath = ctx.programFolder + QStringLiteral("/HAND-M.CUR");
    if (trap.test(108, [&] { return FileExists(cursorPath); }))
        trap.step(110, [&] { ctx.pointer.setCustomImage(LoadCursorFile(cursorPath)); });

    if (trap.test(112,
                  [&] { return ctx.settings.read(SettingKey::Snapshot, QString()).isEmpty(); }))
        trap.step(114, [&] { RecordSampleFiles(ctx); });

    // The second column tells what became of each document in the last run; it lies beyond
    // the first one's width and scrolls into view.
    trap.step(116, [&] {
        listView1_->setColumnCount(2);
        listView1_->setHeaderLabels({QStringLiteral(" Word File(s)"), QStringLiteral(" Status")});
        showDocumentCount();
    });
    trap.step(118, [&] {
        listView1_->setColumnWidth(0, Twips(7000));
        listView1_->setColumnWidth(1, Twips(5000));
    });

    trap.step(120, [&] {
        text1_->setText(ctx.settings.contains(SettingKey::Text1)
                            ? ctx.settings.read(SettingKey::Text1)
                            : DefaultOutputFolder());
    });
    // Both keys are read before either option is set: selecting Option1 writes Option2 too,
    // and a stored Option2 of "True" must still win.
    QString option1, option2;
    trap.step(122, [&] {
        option1 = ctx.settings.read(SettingKey::Option1);
        option2 = ctx.settings.read(SettingKey::Option2);
        setOption(option1_, TextToTruth(option1));
    });
    trap.step(124, [&] { setOption(option2_, TextToTruth(option2)); });
    if (trap.test(126, [&] { return option1_->isChecked(); }))
        trap.step(128, [&] { frame3_->setEnabled(true); });
    else
        trap.step(130, [&] { frame3_->setEnabled(false); });
    restoreOutputChoices();
}

void Form1::restoreOutputChoices()
{
    // What the run will use, shown as the entries that stand for it; a resolution the list
    // does not offer (set by hand in the settings) gets an entry of its own.
    const PageOptions page = ReadPageOptions(context_.settings);
    // "Fax (Group 3)" also stands for its two-dimensional coding, set by hand.
    const std::string faxName = page.fax ? FaxCodingName(*page.fax) : "";
    for (std::size_t i = 0; i < ColourChoices().size(); ++i) {
        const ColourChoice& c = ColourChoices()[i];
        const bool faxMatches = faxName.empty() ? !*c.fax : *c.fax && faxName.starts_with(c.fax);
        if (ColorModeName(*page.color) == std::string(c.color) && faxMatches) {
            combo1_->setCurrentIndex(int(i));
            break;
        }
    }
    const QString resolution = QString::fromStdString(ResolutionName(*page.resolution));
    int index = combo2_->findData(resolution);
    if (index < 0) {
        combo2_->addItem(resolution + QStringLiteral(" dpi"), resolution);
        index = combo2_->count() - 1;
    }
    combo2_->setCurrentIndex(index);
}

void Form1::Combo1_Click()
{
    const ColourChoice& choice = ColourChoices().at(std::size_t(combo1_->currentData().toInt()));
    writeSetting(SettingKey::ColorMode, QString::fromUtf8(choice.color));
    writeSetting(SettingKey::Fax, QString::fromUtf8(choice.fax));
    // Fax pages come at the fax resolutions only: fine unless normal was chosen. Leaving fax
    // goes back to the resolution chosen before it (the default when none was, this session):
    // a fax resolution's non-square pixels would squash ordinary pages in every viewer.
    const QString resolution = combo2_->currentData().toString();
    const bool faxResolution = resolution.startsWith(QLatin1String("204x"));
    QString wanted;
    if (*choice.fax && !faxResolution) {
        resolutionBeforeFax_ = resolution;
        wanted = QStringLiteral("204x196");
    } else if (!*choice.fax && faxResolution) {
        wanted = resolutionBeforeFax_.isEmpty()
                     ? QString::fromUtf8(InfoOf(SettingKey::Resolution).fallback)
                     : resolutionBeforeFax_;
    }
    if (wanted.isEmpty())
        return;
    int index = combo2_->findData(wanted);
    if (index < 0) {
        // A resolution set by hand in the settings has an entry of its own.
        combo2_->addItem(wanted + QStringLiteral(" dpi"), wanted);
        index = combo2_->count() - 1;
    }
    combo2_->setCurrentIndex(index);
    writeSetting(SettingKey::Resolution, wanted);
}

void Form1::Combo2_Click()
{
    const QString resolution = combo2_->currentData().toString();
    const ColourChoice& colour = ColourChoices().at(std::size_t(combo1_->currentData().toInt()));
    if (*colour.fax && resolution != QLatin1String("204x196") &&
        resolution != QLatin1String("204x98")) {
        context_.prompts.message(
            QStringLiteral("Fax pages are 204x196 (fine) or 204x98 (normal). Choose another page "
                           "type first for other resolutions."));
        restoreOutputChoices();
        return;
    }
    writeSetting(SettingKey::Resolution, resolution);
}

void Form1::setOption(QRadioButton* option, bool selected)
{
    if (selected) {
        option->setChecked(true);
        if (option == option1_)
            Option1_Click();
        else
            Option2_Click();
        return;
    }
    // An exclusive button refuses to be cleared while it is the checked one.
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
}

void Form1::writeSetting(SettingKey key, const QString& value)
{
    try {
        context_.settings.write(key, value);
    } catch (const StepError& e) {
        context_.prompts.message(e.description());
    }
}

void Form1::saveOptions()
{
    writeSetting(SettingKey::Option1, TruthToText(option1_->isChecked()));
    writeSetting(SettingKey::Option2, TruthToText(option2_->isChecked()));
    frame3_->setEnabled(option1_->isChecked());
}

void Form1::Option1_Click() { saveOptions(); }

void Form1::Option2_Click() { saveOptions(); }

void Form1::Text1_Change() { writeSetting(SettingKey::Text1, text1_->text()); }

void Form1::PushButton6_Click()
{
    AppContext& ctx = context_;
    ErrorTrap trap(ctx.prompts, kBrowsePath);
    QString folder;

    trap.step(100, [&] {
        const QString start = ctx.settings.read(SettingKey::LastFolder);
        folder = ctx.prompts.pickFolder(QStringLiteral("Please select folder:"), start);
    });
    if (trap.test(102, [&] { return folder.isEmpty(); }))
        return;
    if (trap.test(104, [&] {
            ctx.settings.write(SettingKey::LastFolderDot, folder);
            return !folder.endsWith(kPathSeparator);
        }))
        trap.step(106, [&] { text1_->setText(folder + kPathSeparator); });
    else
        trap.step(108, [&] { text1_->setText(folder); });
}

void Form1::setConversionParts(std::function<QByteArray(int id)> payloads, RunClock* clock)
{
    runPayloads_ = std::move(payloads);
    runClock_ = clock;
}

// Filled by the document-list, conversion and sample work.
void Form1::PushButton1_Click() { ::PushButton1_Click(context_, *listView1_); }
void Form1::PushButton2_Click()
{
    // While the documents are with the workers the button is their Stop. Any other press
    // during a run does nothing: one queued before the button turned into Stop (an impatient
    // second press, or one made while a refusal was on its way) must not stop the run.
    if (ConversionBusy) {
        if (!runWorking_)
            return;
        runControl_.stop = true;
        pushButton2_->setText(QStringLiteral("Stopping..."));
        pushButton2_->setEnabled(false);
        return;
    }
    runControl_ = {};
    clearOutcomes();
    ControlsRunView view({*listView1_, *progressBar1_, *text1_, *option1_, *option2_,
                          ConversionBusy, pointer_, context_.prompts,
                          [this](bool working) { showRunWorking(working); }});
    RunConversion(view, {context_.settings, ReadPageOptions(context_.settings), runPayloads_,
                         runClock_, &runControl_});
    // Whatever way the run ended, the button is Start again.
    showRunWorking(false);
    if (closeAfterRun_)
        Form_Unload();
}

void Form1::listChanged()
{
    showDocumentCount();
    // The outcomes describe the list the last run went through; a run's own changes (rows
    // added or moved meanwhile) keep the outcomes it is about to write.
    if (!ConversionBusy)
        clearOutcomes();
}

void Form1::clearOutcomes()
{
    for (int i = 0; i < listView1_->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* row = listView1_->topLevelItem(i); !row->text(1).isEmpty())
            row->setText(1, QString());
}

void Form1::showDocumentCount()
{
    // On the headers' tooltip: the header's own text stays as it always was.
    const int count = listView1_->topLevelItemCount();
    const QString text = count == 1 ? QStringLiteral("1 document in the list")
                                    : QStringLiteral("%1 documents in the list").arg(count);
    for (int column = 0; column < listView1_->columnCount(); ++column)
        listView1_->headerItem()->setToolTip(column, text);
}

void Form1::showRunWorking(bool working)
{
    runWorking_ = working;
    pushButton2_->setText(working ? QStringLiteral("Stop")
                                  : QStringLiteral("Start Saving As TIFF"));
    pushButton2_->setEnabled(true);
    // The list cannot be cleared under a run, nor its pages changed.
    for (QWidget* control : std::initializer_list<QWidget*> {pushButton3_, combo1_, combo2_})
        control->setEnabled(!working);
}
void Form1::PushButton3_Click() { ::PushButton3_Click(context_, *listView1_); }
void Form1::PushButton4_Click() { ::PushButton4_Click(context_, *listView1_); }
void Form1::PushButton5_Click() { ::PushButton5_Click(context_, *listView1_); }
void Form1::ListView1_DblClick() { ::ListView1_DblClick(context_, *listView1_); }
void Form1::ListView1_KeyDown(int keyCode, Qt::KeyboardModifiers)
{
    ::ListView1_KeyDown(context_, *listView1_, keyCode);
}
void Form1::ListView1_MouseDown() { rowMover_->mouseDown(); }
void Form1::ListView1_ItemClick(QTreeWidgetItem*) { rowMover_->itemClick(); }
void Form1::ListView1_MouseMove(QPoint listPos) { rowMover_->mouseMove(listPos); }
void Form1::ListView1_MouseUp() { rowMover_->mouseUp(); }
void Form1::ListView1_OLEDragOver(QDragMoveEvent* event) { ::ListView1_OLEDragOver(event); }
void Form1::ListView1_OLEDragDrop(QDropEvent* event)
{
    // The walk of a dropped folder, which follows the drop, lets window events run, a close
    // among them.
    ::ListView1_OLEDragDrop(context_, *listView1_, event, &dropWalking_);
}

void Form1::plainPointerRule()
{
    if (!pointer_.busy())
        pointer_.set(MousePointer::Default);
}

void Form1::buttonPointerRule()
{
    if (!pointer_.busy())
        pointer_.set(MousePointer::Custom);
}

void Form1::mouseMoveEvent(QMouseEvent* event)
{
    // Form_MouseMove: only over the window's own surface, not over a control that passed the
    // move on.
    if (!childAt(event->position().toPoint()))
        plainPointerRule();
    QWidget::mouseMoveEvent(event);
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == listView1_ || watched == listView1_->viewport())
        return listEvent(watched, event) || QWidget::eventFilter(watched, event);

    // The second press of a double-click on Start would otherwise be Stop at once; a
    // double-click counts as one press.
    if (watched == pushButton2_ && event->type() == QEvent::MouseButtonDblClick)
        return true;
    if (event->type() == QEvent::MouseMove) {
        auto* widget = static_cast<QWidget*>(watched);
        if (qobject_cast<QPushButton*>(widget)) {
            buttonPointerRule();
        } else if (widget == frame1_ || widget == frame3_) {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (!widget->childAt(move->position().toPoint()))
                plainPointerRule();
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool Form1::listEvent(QObject* watched, QEvent* event)
{
    if (watched == listView1_) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            ListView1_KeyDown(key->key(), key->modifiers());
        }
        return false;
    }

    // Mouse, tooltip and drag events arrive at the viewport.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The list then selects the pressed row and reports it through itemPressed.
        ListView1_MouseDown();
        return false;
    case QEvent::MouseMove:
        plainPointerRule();
        ListView1_MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        // The list's own drag-selection would fight the row moves of the handler.
        return true;
    case QEvent::MouseButtonRelease:
        ListView1_MouseUp();
        return false;
    case QEvent::MouseButtonDblClick:
        ListView1_DblClick();
        return true;
    case QEvent::ToolTip:
        // Rows have no tooltips of their own; the list's one shows everywhere on it.
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), listView1_->toolTip(),
                           listView1_);
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        drag->acceptProposedAction();
        ListView1_OLEDragOver(drag);
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        drop->acceptProposedAction();
        ListView1_OLEDragDrop(drop);
        return true;
    }
    default:
        return false;
    }
}

void Form1::closeEvent(QCloseEvent* event)
{
    event->accept();
    Form_Unload();
}

void Form1::Form_Unload()
{
    // A run is stopped as Stop stops it: the documents in hand end without a half-written
    // TIFF, the run's files are removed, and the program ends once the run is back.
    if (ConversionBusy) {
        runControl_.stop = true;
        runControl_.closing = true;
        closeAfterRun_ = true;
        return;
    }
    // A folder scan or the walk of a drop is waiting inside a handler and would carry on after
    // the event loop ended, in a window no longer shown; end the program here instead. Every
    // setting is already saved.
    if (pointer_.busy() || dropWalking_) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    QCoreApplication::quit();
}
