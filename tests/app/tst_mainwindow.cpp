// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of frmMain as the operator's manual describes them: names, kinds, start texts,
// the value groups, the tabs, the drop-down lists, the timers, the stacked status lamps and the
// places of the frames. The window is built as the program builds it, without its start-up.

#include "app/mainwindow.h"
#include "monitor/monitorwindow.h"
#include "mscomm/formtimer.h"
#include "programdir.h"
#include "recordingprompt.h"
#include "scripteddialog.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The nearest frame around a control, "" when it sits directly on a page or the window.
QString frameOf(const QWidget *w)
{
    // The walk starts at the parent, so a group box is never reported as its own frame: Frame2(5)
    // gives "Frame2(0)", the box it lies in. The first group box met on the way up wins, which
    // makes nested frames resolve to the inner one.
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<const QGroupBox *>(p))
            return p->objectName();
    }
    // Reached when the chain of parents ends without a group box. The rows of controls_data()
    // write that case as an empty frame name.
    return QString();
}

// The caption or start text of a control, "" and a failure when it is not of the kind named.
QString textOf(QObject *o, const QString &kind)
{
    // The kind picks one cast, and a cast that fails falls through to the last line. qobject_cast
    // also accepts subclasses, so a control derived from QLabel still counts as a "label".
    if (kind == "label"_L1) {
        if (auto *l = qobject_cast<QLabel *>(o))
            return l->text();
    } else if (kind == "box"_L1) {
        if (auto *b = qobject_cast<QLineEdit *>(o))
            return b->text();
    } else if (kind == "area"_L1) {
        if (auto *a = qobject_cast<QPlainTextEdit *>(o))
            return a->toPlainText();
    } else if (kind == "button"_L1) {
        if (auto *b = qobject_cast<QPushButton *>(o))
            return b->text();
    } else if (kind == "frame"_L1) {
        if (auto *f = qobject_cast<QGroupBox *>(o))
            return f->title();
    } else if (kind == "list"_L1) {
        // A list has no caption, so its number of entries stands in as the text. The row for
        // UserName expects "0", an empty list.
        if (auto *l = qobject_cast<QListWidget *>(o))
            return QString::number(l->count());
    } else if (kind == "combo"_L1) {
        // The start text of a drop-down list is its placeholder, because no entry is selected at
        // the start. Reading currentText() would give an empty string here, not "COM4" or "19200".
        if (auto *c = qobject_cast<QComboBox *>(o))
            return c->placeholderText();
    }
    // A wrong kind and an unknown kind both end here. The marker equals none of the texts in
    // controls_data(), so the comparison there fails and its message shows which kind was
    // expected.
    return u"<not a %1>"_s.arg(kind);
}

} // namespace

// Tests that share one window, built in initTestCase() and destroyed in cleanupTestCase(). Qt Test
// runs the slots in the order they are declared, and a slot ending in _data supplies the rows for
// the one it is named after. Because the window is shared, a test that changes the page, a text or
// a selection has to put it back before it ends: later tests count on the first page being shown,
// on empty reply boxes and on lists without a selection.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void window();
    void controls_data();
    void controls();
    void valueGroups_data();
    void valueGroups();
    void tabs();
    void framePlaces_data();
    void framePlaces();
    void drawnPlaces();
    void monitorShortcutFromEveryBox();
    void controlsInsideTheirFrames();
    void captionsFit();
    void dropDownLists_data();
    void dropDownLists();
    void noEntryShowsStartText();
    void timers_data();
    void timers();
    void statusLamps();
    void lampInFront_data();
    void lampInFront();
    void controlDetails();
    void changeAddressCaptionAroundItsBox();
    void aboutPage();

private:
    // Looks through the whole tree below the window, not only its direct children, and returns
    // null when the name is missing or belongs to another kind. The warning names the control,
    // which helps where a caller uses the result without checking it. T must be a class with
    // Q_OBJECT, as the search goes by meta-object.
    template <class T = QWidget> T *named(const QString &name) const
    {
        auto *found = window_->findChild<T *>(name);
        if (!found)
            qWarning("no control %s of the kind asked for", qPrintable(name));
        return found;
    }
    QTabWidget *tabWidget() const { return named<QTabWidget>(u"SSTab1"_s); }
    // Shows each page in turn while it measures, although it is const: the window it changes is
    // reached through a pointer. It leaves the first page shown.
    QMap<QString, QRect> placesNow() const;

    // Members are destroyed in reverse order, so the window goes before the directory, prompt and
    // user table it was constructed with. Keep window_ declared last.
    std::unique_ptr<testsupport::ProgramDir> dir_;
    // Collects the prompts raised during the run; cleanupTestCase() expects the list to be empty.
    testsupport::RecordingPrompt prompt_;
    app::UserTable users_;
    std::unique_ptr<app::MainWindow> window_;
};

// Runs once before the first test. If a check in here fails, Qt Test skips the tests, so none of
// them has to cope with a missing window.
void TestMainWindow::initTestCase()
{
    dir_ = std::make_unique<testsupport::ProgramDir>();
    QVERIFY(dir_->isValid());
    window_ = std::make_unique<app::MainWindow>(dir_->path(), prompt_, users_,
                                                new testsupport::ScriptedDialog);
    // The window has to be shown, since isVisible() is false for each child of a hidden window,
    // and focus and childAt() checks need real widgets on screen. The wait that follows lets the
    // window system map it first.
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestMainWindow::cleanupTestCase()
{
    // Destroying the window before looking at the prompts means that one raised while it is torn
    // down is counted too.
    window_.reset();
    QVERIFY(prompt_.calls.isEmpty());
}

void TestMainWindow::window()
{
    QCOMPARE(window_->objectName(), u"frmMain"_s);
    QCOMPARE(window_->windowTitle(), u"QT6400K2-300 温度采集模块工具软件V14.11.13"_s);
    // The drawn form is the client area; the window adds the menu bar above it and the status
    // bar below it.
    QWidget *client = named(u"frmMainClient"_s);
    auto *bar = window_->findChild<QWidget *>(u"mnuMain"_s);
    QVERIFY(bar);
    auto *status = window_->findChild<QStatusBar *>(u"staMain"_s);
    QVERIFY(status);
    // The heights of the menu bar and status bar depend on the style, so they are measured and
    // only the client area has fixed numbers. With a menu bar of 22 and a status bar of 20 pixels
    // the window would have to be 1049 by 698, as 656 + 22 + 20 = 698.
    QCOMPARE(client->size(), QSize(1049, 656));
    QCOMPARE(client->mapTo(window_.get(), QPoint(0, 0)), QPoint(0, bar->height()));
    QCOMPARE(status->mapTo(window_.get(), QPoint(0, 0)), QPoint(0, bar->height() + 656));
    QCOMPARE(window_->size(), QSize(1049, 656 + bar->height() + status->height()));
    QVERIFY(!window_->windowIcon().isNull());
    // Sizable: nothing pins the window to its first size.
    QCOMPARE(window_->minimumSize(), QSize(0, 0));
    // QWIDGETSIZE_MAX is what Qt gives a widget that has had no maximum set, so equality shows
    // that no limit was applied.
    QCOMPARE(window_->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void TestMainWindow::controls_data()
{
    // Each row is named after the control itself; controls() takes the object name from the row's
    // tag, so there is no column for it. A row name must therefore match the object name exactly,
    // including an index such as "Label8(0)".
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("frame");
    struct Row {
        const char *name, *kind, *text, *frame;
    };
    // The frame column holds the nearest group box as frameOf() finds it. An empty entry means the
    // control sits directly on a page or on the client area, as the outer frames do.
    const Row rows[] = {
        // below the tabs, on every page
        {"Frame1", "frame", "命令执行状态", ""},
        {"Label7", "label", "发送命令:", "Frame1"},
        {"txtCommand", "box", "", "Frame1"},
        {"txtState", "area", "", "Frame1"},
        // tab 0
        {"Frame10", "frame", "MODBUS设置", ""},
        {"Label8(0)", "label", "设备地址", "Frame10"},
        {"txtStationID", "box", "2", "Frame10"},
        {"Label8(1)", "label", "超始地址", "Frame10"},
        {"txtStartID", "box", "1", "Frame10"},
        {"Label8(3)", "label", "功 能 码", "Frame10"},
        {"txtFunID", "box", "4", "Frame10"},
        {"Label8(2)", "label", "数据长度", "Frame10"},
        {"txtDataLength", "box", "2", "Frame10"},
        {"Label8(5)", "label", "通道号", "Frame10"},
        {"txtChannel", "box", "4", "Frame10"},
        {"Frame6", "frame", "运行状态指示", ""},
        {"lblCounter", "label", "0", "Frame6"},
        {"Frame2(0)", "frame", "", ""},
        {"Frame2(5)", "frame", "温度组1", "Frame2(0)"},
        {"Frame2(1)", "frame", "温度组2", "Frame2(0)"},
        {"Frame2(2)", "frame", "温度组3", "Frame2(0)"},
        {"Frame2(3)", "frame", "温度组4", "Frame2(0)"},
        {"Frame2(4)", "frame", "温度组5", "Frame2(0)"},
        {"Frame2(9)", "frame", "温度组6", "Frame2(0)"},
        {"Frame11", "frame", "单通道操作", ""},
        {"Label8(4)", "label", "定时时长(ms)", "Frame11"},
        {"txtTimerSet(0)", "box", "1000", "Frame11"},
        {"comDoOnce", "button", "单次", "Frame11"},
        {"cmdOneM", "button", "循环", "Frame11"},
        {"cmdStopOnce", "button", "停止", "Frame11"},
        {"Frame18", "frame", "10通道操作", ""},
        {"Label8(6)", "label", "定时时长(ms)", "Frame18"},
        {"txtTimerSet(1)", "box", "3000", "Frame18"},
        {"cmdOnceDo1", "button", "单次", "Frame18"},
        {"CmdReadDataCircle", "button", "循 坏", "Frame18"},
        {"cmdStopCircle", "button", "停止", "Frame18"},
        // tab 1
        {"Frame9", "frame", "传感器序列号写操作(命令功能号0x22)", ""},
        {"Label2(3)", "label", "地址", "Frame9"},
        {"txtObjStationID", "box", "01", "Frame9"},
        {"Label2(2)", "label", "通道号", "Frame9"},
        {"txtObjChnid", "box", "01", "Frame9"},
        {"Label2(4)", "label", "位置编号", "Frame9"},
        {"txtSensorReadID", "box", "1", "Frame9"},
        {"Label2(10)", "label", "操作前请确保传感器已接入到需要操作的设备指定通道", "Frame9"},
        {"cmdAutoInput", "button", "手动读入", "Frame9"},
        {"Frame16", "frame", "批量写入序列号到设备", ""},
        {"Label2(15)", "label", "64位一线传感器序列号", "Frame16"},
        {"Label11", "label", "(十六进制)", "Frame16"},
        {"txtSenseSn(0)", "box", "40", "Frame16"},
        {"txtSenseSn(1)", "box", "0", "Frame16"},
        {"txtSenseSn(2)", "box", "0", "Frame16"},
        {"txtSenseSn(3)", "box", "0", "Frame16"},
        {"txtSenseSn(4)", "box", "0", "Frame16"},
        {"txtSenseSn(5)", "box", "0", "Frame16"},
        {"txtSenseSn(6)", "box", "0", "Frame16"},
        {"txtSenseSn(7)", "box", "0", "Frame16"},
        {"Label2(18)", "label", "通道号", "Frame16"},
        {"txtObjChannelID", "box", "01", "Frame16"},
        {"Label2(14)", "label", "传感器序号", "Frame16"},
        {"txtObjSensorid", "box", "01", "Frame16"},
        {"Label14", "label", "定时时长", "Frame16"},
        {"txtTimer5", "box", "2000", "Frame16"},
        {"Label15", "label", "状态", "Frame16"},
        {"txtInSN", "box", "", "Frame16"},
        {"cmdFirst", "button", "手动写入第一个", "Frame16"},
        {"cmdWriteNext", "button", "手动写入下一个", "Frame16"},
        {"cmdWriteAllSn", "button", "自动写入", "Frame16"},
        {"cmdStopWrite", "button", "停止写入", "Frame16"},
        {"Frame13", "frame", "读设备指定位置传感器序列号", ""},
        {"Label2(0)", "label", "设备地址", "Frame13"},
        {"txtSta", "box", "01", "Frame13"},
        {"Label2(9)", "label", "通道号", "Frame13"},
        {"txtChnId", "box", "01", "Frame13"},
        {"Label2(6)", "label", "读取序列号总数", "Frame13"},
        {"TXTsensorID", "box", "16", "Frame13"},
        {"txtSn", "area", "", "Frame13"},
        {"cmdReadSensorID", "button", "读序列号", "Frame13"},
        {"cmdSaveSn", "button", "保存序列号", "Frame13"},
        {"cmdClearSn", "button", "清空序列号", "Frame13"},
        {"cmdOpenFile", "button", "从文件导入序列号", "Frame13"},
        {"Label2(1)", "label", "通道编号", "Frame13"},
        {"Frame4", "frame", "自动搜索", ""},
        {"Label2(16)", "label", "地址", "Frame4"},
        {"txtSearchAdd", "box", "01", "Frame4"},
        {"Label2(5)", "label", "通道号", "Frame4"},
        {"txtSearchChannel", "box", "01", "Frame4"},
        {"Label2(17)", "label", "通道数", "Frame4"},
        {"txtSearchNum", "box", "01", "Frame4"},
        {"cmdAutoSearch", "button", "自动搜索", "Frame4"},
        // tab 2
        {"Frame3", "frame", "现有用户", ""},
        {"Label1(4)", "label", "用户名", "Frame3"},
        {"UserName", "list", "0", "Frame3"},
        {"FrmAddUser", "frame", "新增用户", ""},
        {"Label2(11)", "label", "用户名：", "FrmAddUser"},
        {"txtAddUser", "box", "", "FrmAddUser"},
        {"Label2(12)", "label", "密  码：", "FrmAddUser"},
        {"txtAddPass", "box", "", "FrmAddUser"},
        {"cmdAddUser", "button", "增加用户", "FrmAddUser"},
        {"CmdDelUser", "button", "删除用户", "FrmAddUser"},
        {"Frame5", "frame", "串口设置", ""},
        {"Label3", "label", "串口号", "Frame5"},
        {"Combo1", "combo", "COM4", "Frame5"},
        {"Label5(2)", "label", "波特率", "Frame5"},
        {"Combo2", "combo", "19200", "Frame5"},
        {"cmdCom", "button", "保存设置", "Frame5"},
        {"Frame17", "frame", "模块设置", ""},
        {"Label5(1)", "label", "模块总数", "Frame17"},
        {"txtModuleNum", "box", "2", "Frame17"},
        {"Label5(3)", "label", "检测系统中存储的模块总数，本设置表示检测循环中，被检测到的模块总数", "Frame17"},
        {"Label12(0)", "label", "通道数", "Frame17"},
        {"txtChnnelNum", "box", "1", "Frame17"},
        {"Label12(2)", "label", "每个模块包含通道数，温度模块从1-64个通道，温湿度为2个通道", "Frame17"},
        {"Label5(4)", "label", "支持传感器数", "Frame17"},
        {"txtMaxofSensor", "box", "2", "Frame17"},
        {"Label13", "label", "默认操作设备地址", "Frame17"},
        {"txtDoADDress", "box", "1", "Frame17"},
        {"cmdSaveSet", "button", "保存设置", "Frame17"},
        {"Frame12", "frame", "设备ID修改操作(子功能号0x0B )", ""},
        {"Label10", "label", "设备地址的值范围为1-249,250为通配地址", "Frame12"},
        {"Label2(13)", "label", "地址不允许为00,若为00，下位机不响应", "Frame12"},
        {"Label2(8)", "label", "当前地址：", "Frame12"},
        {"txtCurrentAdd", "box", "0", "Frame12"},
        {"cmdReadAdd", "button", "读取地址", "Frame12"},
        {"Label2(7)", "label", "将地址      改为", "Frame12"},
        {"txtSetID(0)", "box", "1", "Frame12"},
        {"txtSetID(1)", "box", "1", "Frame12"},
        {"cmdChangeID", "button", "修改", "Frame12"},
    };
    // The captions are narrow strings holding Chinese text, so they are read as UTF-8. Reading
    // them as Latin-1 would give garbage that matches no caption.
    for (const Row &row : rows)
        QTest::newRow(row.name) << QString::fromUtf8(row.kind) << QString::fromUtf8(row.text)
                                << QString::fromUtf8(row.frame);
}

void TestMainWindow::controls()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, frame);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // Asking for a list instead of a single child catches two mistakes at once: a missing name
    // gives 0 and a name used twice gives 2. findChild() would quietly return the first of two.
    const QList<QWidget *> found = window_->findChildren<QWidget *>(name);
    QCOMPARE(found.size(), 1);
    QCOMPARE(textOf(found.first(), kind), text);
    QCOMPARE(frameOf(found.first()), frame);
}

// The frame index does not follow the group number: group 1 sits in Frame2(5), groups 2 to 5 in
// Frame2(1) to Frame2(4), and group 6 in Frame2(9). Code that works out the frame from the group
// number would fill the wrong boxes.
void TestMainWindow::valueGroups_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("frame");
    QTest::newRow("txtValue1") << 1 << u"Frame2(5)"_s;
    QTest::newRow("txtValue2") << 2 << u"Frame2(1)"_s;
    QTest::newRow("txtValue3") << 3 << u"Frame2(2)"_s;
    QTest::newRow("txtValue4") << 4 << u"Frame2(3)"_s;
    QTest::newRow("txtValue5") << 5 << u"Frame2(4)"_s;
    QTest::newRow("txtValue6") << 6 << u"Frame2(9)"_s;
}

void TestMainWindow::valueGroups()
{
    QFETCH(int, group);
    QFETCH(QString, frame);
    auto *g = named<QGroupBox>(frame);
    QVERIFY(g);
    // Together with the lookup by name below, the count shows that the group has the boxes 0 to 25
    // and no stray box besides them.
    QCOMPARE(g->findChildren<QLineEdit *>().size(), 26);
    QList<QLineEdit *> boxes;
    for (int k = 0; k < 26; ++k) {
        // The two arg() calls fill %1 with the group and %2 with the index, so group 1 and k = 0
        // look for "txtValue1(0)".
        auto *b = g->findChild<QLineEdit *>(u"txtValue%1(%2)"_s.arg(group).arg(k));
        QVERIFY2(b, qPrintable(u"box %1"_s.arg(k)));
        QCOMPARE(b->text(), u"0"_s);
        QCOMPARE(b->palette().color(QPalette::Text), QColor(Qt::black));
        // The longest reading a register gives shows whole: frame, inner margins, text.
        const int frameWidth = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        // The room needed is the text, the style's frame on both sides and 2 pixels of inner
        // margin on each side. With a frame of 2 pixels that is the text width plus 8. A larger
        // font or a narrower box fails here before a reading is cut off on screen.
        QVERIFY(b->fontMetrics().horizontalAdvance(u"-255.35"_s) + 2 * frameWidth + 4 <= b->width());
        boxes << b;
    }
    for (int k = 0; k < 26; ++k) {
        const QRect box = boxes[k]->geometry();
        // The caption "k+1#" is the label just left of the box, on its line.
        QLabel *caption = nullptr;
        // Captions are found by position, not by name: the label must end left of the box, at most
        // 12 pixels away, with its centre within 2 pixels of the box's centre line. The small gap
        // keeps a box of the second column from picking up a caption of the first.
        for (QLabel *l : g->findChildren<QLabel *>()) {
            const QRect r = l->geometry();
            if (r.right() < box.left() && box.left() - r.right() <= 12
                && qAbs(r.center().y() - box.center().y()) <= 2)
                caption = l;
        }
        QVERIFY2(caption, qPrintable(u"caption of box %1"_s.arg(k)));
        // Boxes count from 0 but their captions from 1, so box 0 is labelled "1#" and box 25 is
        // labelled "26#".
        QCOMPARE(caption->text(), u"%1#"_s.arg(k + 1));
        // Two columns, 0-12 and 13-25, top to bottom 400 twips apart.
        const QRect first = boxes[k < 13 ? 0 : 13]->geometry();
        QCOMPARE(box.left(), first.left());
        // k % 13 is the row within a column. The multiplication comes before the integer division,
        // so the error does not add up from row to row: row 3 gives 1200 / 15 = 80, and row 1
        // gives 400 / 15 = 26 where the exact value is 26.67. The tolerance of one pixel covers
        // that rounding.
        QVERIFY(qAbs(box.top() - first.top() - (k % 13) * 400 / 15) <= 1);
    }
    // Inside the loop each box is compared only with the first box of its own column. These two
    // checks tie the columns to each other: the second lies fully to the right and starts at the
    // same height.
    QVERIFY(boxes[13]->geometry().left() > boxes[0]->geometry().right());
    QCOMPARE(boxes[13]->geometry().top(), boxes[0]->geometry().top());
}

void TestMainWindow::tabs()
{
    QTabWidget *tabs = tabWidget();
    QVERIFY(tabs);
    const QStringList captions{u"数据查询"_s, u"传感器操作"_s, u"仪器设置"_s, u"关于软件"_s};
    QCOMPARE(tabs->count(), captions.size());
    for (int k = 0; k < captions.size(); ++k)
        QCOMPARE(tabs->tabText(k), captions[k]);
    // Holds only while earlier tests leave the first page selected.
    QCOMPARE(tabs->currentIndex(), 0);

    // Frame1 is the client area's, drawn over the tab control whichever page is shown.
    auto *frame1 = named(u"Frame1"_s);
    QCOMPARE(frame1->parentWidget(), named(u"frmMainClient"_s));
    for (int k = 0; k < tabs->count(); ++k) {
        tabs->setCurrentIndex(k);
        QVERIFY(frame1->isVisible());
        const QPoint inside = frame1->geometry().center();
        QWidget *top = window_->childAt(inside);
        // childAt() returns the innermost visible widget at the point. That may be a control
        // inside Frame1 instead of the frame, so both are accepted; a widget of the page would
        // mean that the tab control covers the frame.
        QVERIFY(top == frame1 || frame1->isAncestorOf(top));
    }
    tabs->setCurrentIndex(0);
}

void TestMainWindow::framePlaces_data()
{
    // Expected pixels worked out by hand from the twips of the form (15 twips a pixel);
    // relative to the tab control for the frames of a page, to the window for Frame1, and to
    // Frame2(0) for the value groups.
    QTest::addColumn<int>("tab");
    // Names the widget whose top left corner is the zero point. It has to be an ancestor of the
    // placed widget, since framePlaces() maps from one to the other. A tab of -1 marks a widget
    // that lies on no page and needs no page switch.
    QTest::addColumn<QString>("relativeTo");
    QTest::addColumn<QRect>("place");
    const QString tabs = u"SSTab1"_s;
    QTest::newRow("SSTab1") << -1 << u"frmMain"_s << QRect(0, 0, 1043, 657);
    QTest::newRow("Frame1") << -1 << u"frmMain"_s << QRect(8, 560, 1025, 89);
    QTest::newRow("Frame10") << 0 << tabs << QRect(8, 24, 769, 49);
    QTest::newRow("Frame6") << 0 << tabs << QRect(784, 24, 249, 49);
    QTest::newRow("Frame2(0)") << 0 << tabs << QRect(8, 72, 1025, 401);
    QTest::newRow("Frame2(5)") << 0 << u"Frame2(0)"_s << QRect(16, 16, 165, 373);
    // The six value groups do not stand at equal steps: 16, 182, 349, 515, 682 and 848 are 166 or
    // 167 pixels apart. The average step is 166.4, so rounding gives the extra pixel to some gaps.
    // Each frame is 165 wide, which leaves 1 or 2 pixels free between neighbours.
    QTest::newRow("Frame2(1)") << 0 << u"Frame2(0)"_s << QRect(182, 16, 165, 373);
    QTest::newRow("Frame2(2)") << 0 << u"Frame2(0)"_s << QRect(349, 16, 165, 373);
    QTest::newRow("Frame2(3)") << 0 << u"Frame2(0)"_s << QRect(515, 16, 165, 373);
    QTest::newRow("Frame2(4)") << 0 << u"Frame2(0)"_s << QRect(682, 16, 165, 373);
    QTest::newRow("Frame2(9)") << 0 << u"Frame2(0)"_s << QRect(848, 16, 165, 373);
    QTest::newRow("Frame11") << 0 << tabs << QRect(8, 472, 513, 81);
    QTest::newRow("Frame18") << 0 << tabs << QRect(528, 472, 505, 81);
    QTest::newRow("Frame9") << 1 << tabs << QRect(8, 40, 393, 145);
    QTest::newRow("Frame16") << 1 << tabs << QRect(8, 192, 629, 357);
    QTest::newRow("Frame13") << 1 << tabs << QRect(656, 40, 377, 521);
    QTest::newRow("Frame4") << 1 << tabs << QRect(416, 40, 225, 145);
    QTest::newRow("Frame3") << 2 << tabs << QRect(16, 48, 193, 401);
    QTest::newRow("FrmAddUser") << 2 << tabs << QRect(216, 48, 353, 401);
    QTest::newRow("Frame5") << 2 << tabs << QRect(584, 48, 441, 57);
    QTest::newRow("Frame17") << 2 << tabs << QRect(584, 120, 441, 329);
    QTest::newRow("Frame12") << 2 << tabs << QRect(16, 456, 1009, 73);
    QTest::newRow("imgAbout") << 3 << tabs << QRect(88, 124, 401, 241);
}

void TestMainWindow::framePlaces()
{
    QFETCH(int, tab);
    QFETCH(QString, relativeTo);
    QFETCH(QRect, place);
    // A widget on a page that is not shown fails the isVisible() check below, so the row's page is
    // brought up first.
    if (tab >= 0)
        tabWidget()->setCurrentIndex(tab);
    QWidget *frame = named(QString::fromLatin1(QTest::currentDataTag()));
    // Places on the form are taken in its client area, below the menu bar.
    QWidget *origin = relativeTo == "frmMain"_L1 ? named(u"frmMainClient"_s) : named(relativeTo);
    QVERIFY(frame && origin);
    QVERIFY(frame->isVisible());
    // mapTo() adds up the offsets of the parents in between, so the place is right however deeply
    // the frame is nested below the origin. Size and position are compared together.
    QCOMPARE(QRect(frame->mapTo(origin, QPoint(0, 0)), frame->size()), place);
    tabWidget()->setCurrentIndex(0);
}

// Every named control of the client area, as the window names and places it.
QMap<QString, QRect> TestMainWindow::placesNow() const
{
    QWidget *client = named(u"frmMainClient"_s);
    QTabWidget *tabs = tabWidget();
    QMap<QString, QRect> places;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        // Each page is shown before its controls are measured, so their places are those they have
        // on screen.
        tabs->setCurrentIndex(tab);
        for (QWidget *w : client->findChildren<QWidget *>()) {
            const QString name = w->objectName();
            // Qt names the tab bar's scroll buttons itself; they are not controls of the form.
            if (name.isEmpty() || name.startsWith(u"qt_"_s) || name.startsWith(u"Scroll"_s))
                continue;
            // A control on one of the other pages is left for the round in which its own page is
            // shown. Controls outside the pages, such as Frame1, pass in each round and are
            // written again under the same key, so the last page decides their entry.
            bool onOtherPage = false;
            for (int k = 0; k < tabs->count(); ++k)
                onOtherPage |= k != tab && tabs->widget(k)->isAncestorOf(w);
            if (!onOtherPage)
                places[name] = QRect(w->mapTo(client, QPoint(0, 0)), w->size());
        }
    }
    tabs->setCurrentIndex(0);
    return places;
}

void TestMainWindow::drawnPlaces()
{
    // The places every control had before the window had a menu bar, relative to what is now
    // the client area; all of them, and no control that the file does not name.
    QFile file(qEnvironmentVariable("QT6400_TEST_DATA") + u"/frmMain-places.txt"_s);
    // Fails when the variable QT6400_TEST_DATA is unset or does not lead to the folder with the
    // list.
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QMap<QString, QRect> drawn;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // A line holds name, left, top, width and height, split at single spaces: "Frame1 8 560
        // 1025 89" becomes QRect(8, 560, 1025, 89). The check for five parts stops a name with a
        // space or a doubled space from shifting the numbers.
        const QStringList f = line.split(u' ');
        QCOMPARE(f.size(), 5);
        drawn[f[0]] = QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
    }
    // Guards against a list that was cut short or names a control twice, since a repeated name
    // would overwrite its first entry and lower the count. Adding or removing a named control
    // means changing both the list and this number.
    QCOMPARE(drawn.size(), 458);
    // A failing check inside the lambda returns from the lambda only. The test is marked as
    // failed, but the steps after the call still run.
    const auto compare = [&drawn](const QMap<QString, QRect> &now) {
        // QMap keeps its keys sorted, so the order of lines in the file does not matter. Comparing
        // the keys first catches added and missing controls; the loop then reports the name of the
        // first one that moved.
        QCOMPARE(now.keys(), drawn.keys());
        for (auto it = drawn.cbegin(); it != drawn.cend(); ++it)
            QVERIFY2(now.value(it.key()) == it.value(), qPrintable(it.key()));
    };
    compare(placesNow());
    // Opening the monitor changes nothing on the form.
    window_->findChild<QAction *>(u"actMonitor"_s)->trigger();
    QVERIFY(window_->monitor()->isVisible());
    compare(placesNow());
    // Closed again so that the next test starts without a monitor on screen.
    window_->monitor()->close();
    QCOMPARE(named(u"frmMainClient"_s)->size(), QSize(1049, 656));
}

void TestMainWindow::monitorShortcutFromEveryBox()
{
    // Ctrl+M opens the monitor with the focus in any control of any tab that takes focus.
    QTabWidget *tabs = tabWidget();
    // Counts the controls tried. Without it the test would pass even if the filter below let
    // nothing through.
    int tried = 0;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        for (QWidget *w : named(u"frmMainClient"_s)->findChildren<QWidget *>()) {
            // isVisible() leaves out the controls of the pages not shown, which get their turn
            // when their own page comes up. Controls outside the pages are tried once for each
            // page. Widgets without a name are parts that Qt makes inside a control, or at least
            // could not be named in a failure.
            if (w->focusPolicy() == Qt::NoFocus || !w->isVisible() || !w->isEnabled()
                || w->objectName().isEmpty())
                continue;
            // The monitor opened in the previous round may have taken the activation with it.
            // Focus and shortcuts work only in the active window, so it is activated and waited
            // for before each key press.
            window_->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window_.get()));
            w->setFocus();
            // A widget with a focus proxy hands the focus on, so the proxy is what focusWidget()
            // reports and what must receive the key.
            QWidget *focus = w->focusProxy() ? w->focusProxy() : w;
            // Focus may change only after events have been handled, so the comparison is repeated
            // until it holds or times out.
            QTRY_COMPARE(QApplication::focusWidget(), focus);
            QTest::keyClick(focus, Qt::Key_M, Qt::ControlModifier);
            QVERIFY2(window_->monitor() && window_->monitor()->isVisible(), qPrintable(w->objectName()));
            // Closing the monitor in each round makes the next check prove that its own key press
            // opened it.
            window_->monitor()->close();
            ++tried;
        }
    }
    tabs->setCurrentIndex(0);
    // Every box, list and button of the four pages and the command frame.
    QVERIFY2(tried > 100, qPrintable(QString::number(tried)));
}

void TestMainWindow::controlsInsideTheirFrames()
{
    // No control of a frame covers another, and none reaches over its frame's border; the one
    // planned overlap is the box that sits inside the caption "将地址      改为".
    const auto planned = [](const QWidget *a, const QWidget *b) {
        // Both names are looked up in the pair, so the exception holds whichever of the two comes
        // first in the list of children.
        const QStringList pair{a->objectName(), b->objectName()};
        return pair.contains(u"Label2(7)"_s) && pair.contains(u"txtSetID(0)"_s);
    };
    for (QGroupBox *frame : window_->findChildren<QGroupBox *>()) {
        QList<QWidget *> inside;
        // Only direct children are compared, because a nested frame naturally covers its own
        // contents. It counts as one block here and has its contents checked when the outer loop
        // reaches it.
        for (QWidget *w : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // isHidden() is true only for a widget that was hidden itself, not for one whose page
            // is in the background. The test therefore covers the four pages without switching,
            // while Label2(1), which is hidden on purpose, is left out.
            if (!w->isHidden())
                inside << w;
        }
        for (int i = 0; i < inside.size(); ++i) {
            // rect() and the child's geometry() use the same coordinates, those of the frame, so
            // no mapping is needed.
            QVERIFY2(frame->rect().contains(inside[i]->geometry()),
                     qPrintable(inside[i]->objectName() + u" outside "_s + frame->objectName()));
            // Starting at i + 1 compares each pair once and never a control with itself.
            for (int j = i + 1; j < inside.size(); ++j) {
                if (planned(inside[i], inside[j]))
                    continue;
                QVERIFY2(!inside[i]->geometry().intersects(inside[j]->geometry()),
                         qPrintable(inside[i]->objectName() + u" covers "_s + inside[j]->objectName()));
            }
        }
    }
}

void TestMainWindow::captionsFit()
{
    for (QLabel *l : window_->findChildren<QLabel *>()) {
        // The status lamps are labels too but carry pictures and no text. Label2(7) has its own
        // test, changeAddressCaptionAroundItsBox().
        if (l->text().isEmpty() || l->objectName() == "Label2(7)"_L1)
            continue;
        // A wrapping label may use several lines, so what counts is whether the height needed at
        // its present width fits. For a single line only the width of the text matters.
        const bool fits = l->wordWrap() ? l->heightForWidth(l->width()) <= l->height()
                                        : l->fontMetrics().horizontalAdvance(l->text()) <= l->width();
        QVERIFY2(fits, qPrintable(l->objectName() + u" clips "_s + l->text()));
    }
    for (QPushButton *b : window_->findChildren<QPushButton *>()) {
        if (qobject_cast<QTabWidget *>(b->parentWidget()))
            continue;
        // The 8 pixels are room for the button's border, 4 on each side.
        QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) + 8 <= b->width(),
                 qPrintable(b->objectName() + u" clips "_s + b->text()));
    }
}

// The lists are compared in order, so COM1 to COM25 must follow the number and not the alphabet,
// which would put COM10 before COM2.
void TestMainWindow::dropDownLists_data()
{
    QTest::addColumn<QStringList>("entries");
    QStringList ports;
    for (int n = 1; n <= 25; ++n)
        ports << u"COM%1"_s.arg(n);
    QTest::newRow("Combo1") << ports;
    QTest::newRow("Combo2") << QStringList{u"9600"_s, u"19200"_s};
}

void TestMainWindow::dropDownLists()
{
    QFETCH(QStringList, entries);
    auto *combo = named<QComboBox>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(combo);
    QStringList texts;
    for (int k = 0; k < combo->count(); ++k)
        texts << combo->itemText(k);
    QCOMPARE(texts, entries);
    // The index of -1 goes with the placeholder texts checked in controls(): "COM4" and "19200"
    // are shown, but no entry is selected.
    QCOMPARE(combo->currentIndex(), -1);
    QVERIFY(!combo->isEditable());
}

void TestMainWindow::noEntryShowsStartText()
{
    // With no entry selected the list looks exactly as if its start text were the selected
    // entry, also after an entry was selected and the selection removed again.
    auto *combo = named<QComboBox>(u"Combo2"_s);
    // Sharing the parent gives the reference the same inherited font and palette, and the same
    // geometry gives it the same size, so any difference in the pictures comes from the text. As a
    // local object it is destroyed at the end of the test and removes itself from the parent.
    QComboBox reference(combo->parentWidget());
    reference.setGeometry(combo->geometry());
    reference.addItem(u"19200"_s);
    reference.setCurrentIndex(0);
    reference.show();
    // grab() renders the widget by itself, so it does not matter that both lists lie at the same
    // place or that their page is not shown.
    const QImage expected = reference.grab().toImage();
    QCOMPARE(combo->grab().toImage(), expected);
    combo->setCurrentIndex(0);
    // Entry 0 is "9600", which must look different. That shows the picture comparison can tell two
    // texts apart, so the equal results before and after it mean something.
    QVERIFY(combo->grab().toImage() != expected);
    combo->setCurrentIndex(-1);
    QCOMPARE(combo->grab().toImage(), expected);
}

// Timer5 is the only one enabled at the start, but with an interval of 0. The last check of
// timers() expects it not to tick, so enabled and ticking are separate states and an interval of 0
// keeps the timer still.
void TestMainWindow::timers_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("interval");
    QTest::newRow("Timer1") << false << 3000;
    QTest::newRow("Timer2") << false << 3000;
    QTest::newRow("Timer7") << false << 0;
    QTest::newRow("Timer5") << true << 0;
    QTest::newRow("Timer6") << false << 0;
}

void TestMainWindow::timers()
{
    QFETCH(bool, enabled);
    QFETCH(int, interval);
    // Limited to direct children, so the timers have to belong to the window itself and not to a
    // control inside it.
    auto *timer = window_->findChild<rtu::FormTimer *>(QString::fromLatin1(QTest::currentDataTag()),
                                                      Qt::FindDirectChildrenOnly);
    QVERIFY(timer);
    QCOMPARE(timer->enabled(), enabled);
    QCOMPARE(timer->interval(), interval);
    QVERIFY(!timer->isTicking());
}

void TestMainWindow::statusLamps()
{
    auto *holder = named(u"Picture2"_s);
    QVERIFY(holder);
    QCOMPARE(frameOf(holder), u"Frame6"_s);
    QRect place;
    for (const QString &name : {u"imgConnected"_s, u"ImgYellow"_s, u"imgNotConnected"_s}) {
        auto *lamp = holder->findChild<QLabel *>(name, Qt::FindDirectChildrenOnly);
        QVERIFY2(lamp, qPrintable(name));
        QCOMPARE(lamp->toolTip(), u"数据采集通讯状态指示"_s);
        QVERIFY(!lamp->pixmap().isNull());
        QCOMPARE(lamp->size(), QSize(16, 16));
        // The first lamp sets the place and the others must match it, which shows that the three
        // lie exactly on top of each other. After the first round the rectangle is no longer null,
        // as the size was just checked to be 16 by 16.
        if (place.isNull())
            place = lamp->geometry();
        QCOMPARE(lamp->geometry(), place);
        QVERIFY(holder->rect().contains(place));
    }
    // The lamps are pictures of the program itself, not files beside it.
    for (const char *file : {":/images/lamp-green.png", ":/images/lamp-yellow.png",
                             ":/images/lamp-red.png", ":/images/qt6400k.png", ":/images/about.png"})
        QVERIFY2(QFile::exists(QLatin1String(file)), file);
    // Three different colours.
    const auto colour = [holder](const QString &name) {
        // The point is counted in the picture's own pixels, not the label's. The pictures must
        // therefore be at least 17 pixels wide and high, larger than the 16 by 16 label that shows
        // them.
        return holder->findChild<QLabel *>(name)->pixmap().toImage().pixelColor(16, 16);
    };
    // Only the balance of the colour channels is compared, so a shade may change as long as green
    // stays green, red stays red, and yellow has both red and green above blue.
    QVERIFY(colour(u"imgConnected"_s).green() > colour(u"imgConnected"_s).red());
    QVERIFY(colour(u"imgNotConnected"_s).red() > colour(u"imgNotConnected"_s).green());
    QVERIFY(colour(u"ImgYellow"_s).red() > colour(u"ImgYellow"_s).blue()
            && colour(u"ImgYellow"_s).green() > colour(u"ImgYellow"_s).blue());
}

// The row is named after the lamp that should end up in front, and the column holds the lamp
// raised just before it. The last row raises the same lamp twice, which must leave it in front.
void TestMainWindow::lampInFront_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("imgConnected") << u"imgNotConnected"_s;
    QTest::newRow("ImgYellow") << u"imgConnected"_s;
    QTest::newRow("imgNotConnected") << u"ImgYellow"_s;
    QTest::newRow("imgConnected again") << u"imgConnected"_s;
}

void TestMainWindow::lampInFront()
{
    QFETCH(QString, before);
    // Row names must differ, so the last one carries an extra word. Taking the part before the
    // first space turns "imgConnected again" into "imgConnected".
    const QString lamp = QString::fromLatin1(QTest::currentDataTag()).section(u' ', 0, 0);
    auto *holder = named(u"Picture2"_s);
    // Puts a known lamp in front first, so the result does not depend on what the previous row
    // left behind.
    kit::bringToFront(window_.get(), before);
    kit::bringToFront(window_.get(), lamp);
    QWidget *front = holder->childAt(named(lamp)->geometry().center());
    QVERIFY(front);
    QCOMPARE(front->objectName(), lamp);
    // Qt draws sibling widgets in the order of the parent's list of children, so the last one lies
    // on top. This confirms by order what childAt() found by position.
    QCOMPARE(holder->children().last()->objectName(), lamp);
}

void TestMainWindow::controlDetails()
{
    // The boxes of the request frame and of the serial-number bytes centre their text; every
    // other box starts its text at the left.
    QStringList centred{u"txtStationID"_s, u"txtStartID"_s, u"txtFunID"_s, u"txtDataLength"_s,
                        u"txtChannel"_s};
    // Adds the eight byte boxes, txtSenseSn(0) to txtSenseSn(7), which makes 13 centred boxes with
    // the five above.
    for (int k = 0; k < 8; ++k)
        centred << u"txtSenseSn(%1)"_s.arg(k);
    for (QLineEdit *box : window_->findChildren<QLineEdit *>()) {
        // Skips a text field that is part of a drop-down list, as it is not a box of the form.
        if (qobject_cast<QComboBox *>(box->parentWidget()))
            continue;
        const Qt::Alignment expected = centred.contains(box->objectName()) ? Qt::AlignHCenter
                                                                           : Qt::AlignLeft;
        // The mask drops the vertical part of the alignment, which would otherwise make the
        // comparison fail for a box that is also centred from top to bottom.
        QVERIFY2((box->alignment() & Qt::AlignHorizontal_Mask) == expected,
                 qPrintable(box->objectName()));
    }

    auto *password = named<QLineEdit>(u"txtAddPass"_s);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    password->setText(u"abc"_s);
    QCOMPARE(password->displayText(), u"***"_s);
    // Empties the box again because the window is shared with the tests that follow.
    password->clear();
    QCOMPARE(named(u"txtAddUser"_s)->toolTip(), u"管理用户并设置权限，防止非法用户对系统进行控制操作"_s);

    const QString sensorNote = u"操作前请确保传感器已接入到需要操作的设备指定通道"_s;
    QCOMPARE(named(u"cmdAutoInput"_s)->property("Tag").toString(), sensorNote);
    QCOMPARE(named(u"cmdAutoSearch"_s)->property("Tag").toString(), sensorNote);
    QCOMPARE(named(u"cmdWriteAllSn"_s)->property("Tag").toString(),
             u"将文件导入的传感器序列号一次性写入到模块存储器"_s);

    // isVisible() would be false for any label on a page in the background, so only isHidden()
    // shows that this label itself was hidden.
    QVERIFY(named(u"Label2(1)"_s)->isHidden());
    QCOMPARE(named(u"Label2(13)"_s)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // The usual text colour depends on the palette in use, so Label10 is compared with a neighbour
    // instead of a fixed colour.
    QCOMPARE(named(u"Label10"_s)->palette().color(QPalette::WindowText),
             named(u"Label2(8)"_s)->palette().color(QPalette::WindowText));

    for (const QString &name : {u"txtState"_s, u"txtSn"_s}) {
        auto *area = named<QPlainTextEdit>(name);
        QCOMPARE(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(!area->isReadOnly());
    }
    // A reply text with CR LF line ends shows one line per line.
    auto *state = named<QPlainTextEdit>(u"txtState"_s);
    state->setPlainText(u"01 04\r\n02 03\r\n"_s);
    // Two line ends make three blocks, the last one empty. If CR and LF each ended a line there
    // would be five, and the second block would be empty instead of "02 03".
    QCOMPARE(state->blockCount(), 3);
    QCOMPARE(state->document()->findBlockByNumber(1).text(), u"02 03"_s);
    state->clear();
}

void TestMainWindow::changeAddressCaptionAroundItsBox()
{
    tabWidget()->setCurrentIndex(2);
    auto *caption = named<QLabel>(u"Label2(7)"_s);
    auto *from = named(u"txtSetID(0)"_s);
    auto *to = named(u"txtSetID(1)"_s);
    // The caption and both boxes are compared by their own geometry, which works because they
    // share one parent, Frame12.
    const QRect c = caption->geometry();
    QVERIFY(c.left() < from->x() && from->geometry().right() < c.right());
    QVERIFY(to->x() > c.right());
    QCOMPARE(to->y(), from->y());
    // The box is in front of the caption, and the caption's two halves stay uncovered: the
    // pixels left and right of the box differ from the frame's plain background.
    const QImage shot = caption->grab().toImage();
    // Looks for any pixel in the columns from left up to but not including right that differs from
    // the corner pixel at (0, 0). The corner counts as plain background, so no part of the text
    // may reach it.
    const auto inked = [&shot](int left, int right) {
        const QColor plain = shot.pixelColor(0, 0);
        for (int x = left; x < right; ++x)
            for (int y = 0; y < shot.height(); ++y)
                if (shot.pixelColor(x * shot.devicePixelRatio(), y * shot.devicePixelRatio()) != plain)
                    return true;
        return false;
    };
    // The picture starts at the caption's left edge, so c.left() is taken off the box's place. The
    // box is a sibling and does not appear in the picture, which is why only the columns beside it
    // are searched.
    QVERIFY(inked(0, from->x() - c.left()));
    // QRect::right() is the last column inside the box, so the free part starts one further on: a
    // box at 100 with a width of 20 has right() 119, and the search starts at 120.
    QVERIFY(inked(from->geometry().right() - c.left() + 1, c.width()));
    QWidget *atBox = caption->parentWidget()->childAt(from->geometry().center());
    // If nothing lies at the point, the empty name makes the comparison fail with a message
    // instead of following a null pointer.
    QCOMPARE(atBox ? atBox->objectName() : QString(), from->objectName());
    tabWidget()->setCurrentIndex(0);
}

void TestMainWindow::aboutPage()
{
    auto *picture = named<QLabel>(u"imgAbout"_s);
    QVERIFY(!picture->pixmap().isNull());
    // The page is taken by index without being shown; isAncestorOf() goes by parents and not by
    // visibility.
    QWidget *page = tabWidget()->widget(3);
    QVERIFY(page->isAncestorOf(picture));
    QStringList texts;
    for (int k = 0; k < 5; ++k) {
        auto *line = named<QLabel>(u"lblAbout(%1)"_s.arg(k));
        QVERIFY(page->isAncestorOf(line));
        // Both positions count from the parent, so the text lines and the picture must share one
        // for the comparison to mean anything.
        QVERIFY(line->x() > picture->geometry().right());
        texts << line->text();
    }
    // Only key words are looked for, so the wording around them can change without breaking the
    // test.
    QVERIFY(texts[0].contains(u"QT6400"_s) && texts[0].contains(u"温度"_s));
    QVERIFY(texts[1].contains(u"版本"_s));
    QVERIFY(texts[3].contains(u"Modbus RTU"_s) && texts[3].contains(u"9600"_s));
}

// Creates the application object and runs the tests. The class with Q_OBJECT is defined in a
// source file, so the generated .moc must be included after it or the program does not link.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
