#pragma once
// The program's one window: the document list, the buttons, the save options and the
// progress bar. The constructor builds the controls and runs Form_Load, so the settings a
// test prepares are restored as at a real start.

#include "app_context.h"
#include "mouse_pointer.h"
#include "row_mover.h"
#include "run.h"
#include "text_progress_bar.h"

#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QDragMoveEvent;
class RunClock;
class QDropEvent;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class Form1 : public QWidget {
    Q_OBJECT
public:
    // Client area 8040 x 6675 twips; a twip is 1/15 of a pixel.
    static constexpr int kTwipsPerPixel = 15;
    static int Twips(int twips);

    Form1(Prompts& prompts, Settings& settings, QString programFolder);
    ~Form1() override;

    AppContext& context() { return context_; }
    MousePointer& pointer() { return pointer_; }

    QTreeWidget* ListView1() const { return listView1_; }
    TextProgressBar* ProgressBar1() const { return progressBar1_; }
    QPushButton* PushButton1() const { return pushButton1_; }
    QPushButton* PushButton2() const { return pushButton2_; }
    QPushButton* PushButton3() const { return pushButton3_; }
    QPushButton* PushButton4() const { return pushButton4_; }
    QPushButton* PushButton5() const { return pushButton5_; }
    QPushButton* PushButton6() const { return pushButton6_; }
    QGroupBox* Frame1() const { return frame1_; }
    QGroupBox* Frame3() const { return frame3_; }
    QLineEdit* Text1() const { return text1_; }
    QRadioButton* Option1() const { return option1_; }
    QRadioButton* Option2() const { return option2_; }
    // The pages of the TIFFs: colour, grey, black and white or fax; and the resolution.
    QComboBox* Combo1() const { return combo1_; }
    QComboBox* Combo2() const { return combo2_; }

    // What the run starts its workers from, and the pause it waits with; by default the
    // programs built into this one and the real clock. For tests.
    void setConversionParts(std::function<QByteArray(int id)> payloads, RunClock* clock);

    // Keeps a second conversion run from starting while one runs.
    bool ConversionBusy = false;

    // Event handlers, named after the control and the event. The list's handlers get the
    // events of the list and of its viewport: positions are viewport positions (what
    // QTreeWidget::itemAt takes); keyCode is Qt's key code (Qt::Key_Delete for Delete).
    virtual void PushButton1_Click();
    virtual void PushButton2_Click();
    virtual void PushButton3_Click();
    virtual void PushButton4_Click();
    virtual void PushButton5_Click();
    void PushButton6_Click();
    void Option1_Click();
    void Option2_Click();
    void Text1_Change();
    void Combo1_Click();
    void Combo2_Click();
    virtual void ListView1_DblClick();
    virtual void ListView1_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
    virtual void ListView1_MouseDown();
    // Runs on the press that selects a row, after the selection moved to it.
    virtual void ListView1_ItemClick(QTreeWidgetItem* item);
    virtual void ListView1_MouseMove(QPoint listPos);
    virtual void ListView1_MouseUp();
    // Runs with the proposed action already accepted; ignoring the event refuses the drop.
    virtual void ListView1_OLEDragOver(QDragMoveEvent* event);
    virtual void ListView1_OLEDragDrop(QDropEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void connectHandlers();
    void Form_Load();
    void Form_Unload();
    // Hover rules: neither touches the hourglass.
    void plainPointerRule();
    void buttonPointerRule();
    bool listEvent(QObject* watched, QEvent* event);
    void saveOptions();
    void restoreOutputChoices();
    // Rows added, removed, moved or cleared.
    void listChanged();
    // Empties the column of what became of each document in the last run.
    void clearOutcomes();
    // The number of rows, on the column headers' tooltip.
    void showDocumentCount();
    // The buttons that cannot act while the documents are with the workers, and Start as Stop.
    void showRunWorking(bool working);
    // Selecting runs the click handler as a user's click would; clearing runs nothing.
    void setOption(QRadioButton* option, bool selected);
    // A change handler has no trap: a refused write is shown and the program goes on.
    void writeSetting(SettingKey key, const QString& value);

    MousePointer pointer_;
    AppContext context_;
    // The walk of a dropped folder is under way; it sets no busy mark, yet closing must end it.
    bool dropWalking_ = false;

    QTreeWidget* listView1_ = nullptr;
    TextProgressBar* progressBar1_ = nullptr;
    QPushButton* pushButton1_ = nullptr;
    QPushButton* pushButton2_ = nullptr;
    QPushButton* pushButton3_ = nullptr;
    QPushButton* pushButton4_ = nullptr;
    QPushButton* pushButton5_ = nullptr;
    QPushButton* pushButton6_ = nullptr;
    QGroupBox* frame1_ = nullptr;
    QGroupBox* frame3_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QRadioButton* option1_ = nullptr;
    QRadioButton* option2_ = nullptr;
    QComboBox* combo1_ = nullptr;
    QComboBox* combo2_ = nullptr;
    std::unique_ptr<RowMover> rowMover_;

    std::function<QByteArray(int id)> runPayloads_ = LoadPayload;
    RunClock* runClock_ = nullptr;
    RunControl runControl_;
    // The resolution chosen before a fax page type, restored when fax is left.
    QString resolutionBeforeFax_;
    // The documents are with the workers: Start reads Stop.
    bool runWorking_ = false;
    // The window was closed during a run: the run stops, and the program ends after it.
    bool closeAfterRun_ = false;
};
