// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/scanwindow.h"

#include "acquisition/readings.h"
#include "kit/boxes.h"
#include "modbus/framecodec.h"
#include "modbus/requesttable.h"
#include "mscomm/serialcomm.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(frmScan)
};

// The header labels in build() and the cell lists given to addRow() follow this order.
enum Column { AddressColumn, BaudColumn, ValueColumn, NoteColumn, ColumnCount };
// Rows carry address and baud as numbers under these roles, so useChosen() does not have to read
// them back from displayed text.
constexpr int AddressRole = Qt::UserRole;
constexpr int BaudRole = Qt::UserRole + 1;

// Empty text, text that is not a whole number and a value outside LowestAddress to HighestAddress
// all give nullopt; the caller shows the message.
std::optional<int> addressBox(const QLineEdit *box)
{
    bool ok = false;
    const int value = box->text().trimmed().toInt(&ok);
    if (!ok || value < rtu::LowestAddress || value > rtu::HighestAddress)
        return std::nullopt;
    return value;
}

// Why bytes that came back do not answer the probe, in the operator's words.
QString misfitReason(const rtu::ScanMisfit &misfit)
{
    switch (misfit.verdict) {
    case rtu::ReplyVerdict::WrongAddress:
        return Text::tr("地址 %1 应答").arg(misfit.answeredBy);
    case rtu::ReplyVerdict::BadCrc:
        return Text::tr("校验错误，线路设置可能不对");
    // An exception reply still proves that a module is at this address: it understood the frame
    // but refused the request. The text says so, unlike the other misfits.
    case rtu::ReplyVerdict::Exception:
        return Text::tr("异常应答（代码 %1），此地址有模块").arg(rtu::FormatHex(misfit.exceptionCode));
    case rtu::ReplyVerdict::Short:
        return Text::tr("应答不完整");
    case rtu::ReplyVerdict::Long:
        return Text::tr("应答后有多余字节");
    case rtu::ReplyVerdict::WrongFunction:
        return Text::tr("功能码不符");
    case rtu::ReplyVerdict::Mismatch:
        return Text::tr("字节数不符");
    // Verdicts without wording of their own fall through to verdictName() below.
    default:
        break;
    }
    return rtu::verdictName(misfit.verdict);
}

} // namespace

void useScannedModule(QWidget *form, int address, int baud)
{
    for (const char *name : {"txtStationID", "txtObjStationID", "txtSta", "txtSearchAdd"})
        kit::setBoxText(form, QString::fromLatin1(name), QString::number(address));
    auto *baudList = kit::control<QComboBox>(form, QStringLiteral("Combo2"));
    const int entry = baudList->findText(QString::number(baud));
    // findText() gives -1 for a rate Combo2 does not list; the list then keeps its present entry
    // instead of being left without one.
    if (entry >= 0)
        baudList->setCurrentIndex(entry);
}

ScanWindow::ScanWindow(const kit::FormContext &ctx, QWidget *parent)
    : QDialog(parent), ctx_(ctx), scan_(ctx.road->engine(), ctx.port->port())
{
    // The hooks are set before any button exists, so startScan() can rely on restoreLine being
    // there.
    connectLine();
    setObjectName(QStringLiteral("frmScan"));
    setWindowTitle(Text::tr("扫描总线"));
    // While it scans, the main window's buttons would send between the probes.
    setWindowModality(Qt::WindowModal);
    build();
    connect(&scan_, &rtu::BusScan::probing, this, [this](int address, int baud) {
        say(Text::tr("正在扫描：地址 %1，%2 波特").arg(address).arg(baud));
    });
    connect(&scan_, &rtu::BusScan::progress, this, [this](int done, int total) {
        // The maximum goes first because QProgressBar ignores a value outside its range: with 200
        // probes, a value of 150 would be dropped while the maximum was still 100.
        progress_->setMaximum(total);
        progress_->setValue(done);
    });
    // Results arrive one at a time as rows while the scan runs, and finished closes it through
    // ended().
    connect(&scan_, &rtu::BusScan::found, this, &ScanWindow::addHit);
    connect(&scan_, &rtu::BusScan::misfit, this, &ScanWindow::addMisfit);
    connect(&scan_, &rtu::BusScan::finished, this, &ScanWindow::ended);
}

// The scan's replies are its own: no receive event hands them to the dispatcher meanwhile, and
// the serial component gets its settings, modes and threshold back at the end.
void ScanWindow::connectLine()
{
    // The hooks below keep using this component after the function returns, so it must live as
    // long as scan_ may call them.
    rtu::SerialComm &port = *ctx_.port;
    // Only the rate varies: 9600 gives "9600,N,8,1". A module set to another parity or number of
    // stop bits is not looked for.
    scan_.switchBaud = [&port](int baud) { port.setSettings(QString::number(baud) + QStringLiteral(",N,8,1")); };
    scan_.beforeProbe = [this](const QByteArray &frame) { ctx_.road->showRequest(frame); };
    scan_.restoreLine = [this, &port] {
        port.setSettings(saved_.settings);
        // Setting the count to 0 discards late bytes of the scan. The port may have been lost
        // meanwhile, hence the test.
        if (port.portOpen())
            port.setInBufferCount(0);
        port.setInputMode(saved_.inputMode);
        port.setInputLen(saved_.inputLen);
        // Last on purpose: a threshold above 0 switches receive events on again, and by now the
        // leftover bytes are gone and the input mode and length are back.
        port.setRThreshold(saved_.threshold);
    };
}

void ScanWindow::build()
{
    auto *layout = new QVBoxLayout(this);
    auto *range = new QHBoxLayout;
    range->addWidget(new QLabel(Text::tr("地址从"), this));
    first_ = new QLineEdit(QStringLiteral("1"), this);
    first_->setObjectName(QStringLiteral("txtScanFirst"));
    range->addWidget(first_);
    range->addWidget(new QLabel(Text::tr("到"), this));
    last_ = new QLineEdit(QString::number(rtu::HighestAddress), this);
    last_->setObjectName(QStringLiteral("txtScanLast"));
    range->addWidget(last_);
    baud9600_ = new QCheckBox(QStringLiteral("9600"), this);
    baud9600_->setObjectName(QStringLiteral("chkScan9600"));
    baud9600_->setChecked(true);
    range->addWidget(baud9600_);
    baud19200_ = new QCheckBox(QStringLiteral("19200"), this);
    baud19200_->setObjectName(QStringLiteral("chkScan19200"));
    baud19200_->setChecked(true);
    range->addWidget(baud19200_);
    range->addStretch(1);
    layout->addLayout(range);

    auto *buttons = new QHBoxLayout;
    start_ = new QPushButton(Text::tr("开始扫描"), this);
    start_->setObjectName(QStringLiteral("cmdScanStart"));
    cancel_ = new QPushButton(Text::tr("取消"), this);
    cancel_->setObjectName(QStringLiteral("cmdScanCancel"));
    // Start and cancel are enabled in turn by setRunning(); no scan is running yet.
    cancel_->setEnabled(false);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("prgScan"));
    progress_->setValue(0);
    buttons->addWidget(start_);
    buttons->addWidget(cancel_);
    buttons->addWidget(progress_, 1);
    layout->addLayout(buttons);
    connect(start_, &QPushButton::clicked, this, &ScanWindow::startScan);
    connect(cancel_, &QPushButton::clicked, this, &ScanWindow::cancelScan);

    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("lblScanState"));
    layout->addWidget(state_);

    results_ = new QTableWidget(0, ColumnCount, this);
    results_->setObjectName(QStringLiteral("lstScanResults"));
    results_->setHorizontalHeaderLabels({Text::tr("地址"), Text::tr("波特率"), Text::tr("数值"), Text::tr("说明")});
    results_->setSelectionBehavior(QAbstractItemView::SelectRows);
    results_->setSelectionMode(QAbstractItemView::SingleSelection);
    results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results_->verticalHeader()->hide();
    results_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(results_, 1);

    use_ = new QPushButton(Text::tr("使用所选地址和波特率"), this);
    use_->setObjectName(QStringLiteral("cmdScanUse"));
    use_->setEnabled(false);
    layout->addWidget(use_);
    connect(use_, &QPushButton::clicked, this, &ScanWindow::useChosen);
    // Rows of misfits cannot be selected, so this button becomes available for proper hits alone.
    connect(results_, &QTableWidget::itemSelectionChanged, this,
            [this] { use_->setEnabled(results_->selectionModel()->hasSelection()); });
    resize(480, 420);
    // Laid out at once, so every control has its size before the window is first shown.
    layout->activate();
}

void ScanWindow::say(const QString &text)
{
    state_->setText(text);
}

// Gives nullopt after saying why, so the caller just returns. Equal ends are allowed: 5 to 5
// probes a single address.
std::optional<rtu::ScanPlan> ScanWindow::planFromBoxes()
{
    const auto first = addressBox(first_);
    const auto last = addressBox(last_);
    if (!first || !last || *first > *last) {
        say(Text::tr("地址范围须在 1 到 %1 之间，且起始地址不大于结束地址").arg(rtu::HighestAddress));
        return std::nullopt;
    }
    rtu::ScanPlan plan;
    plan.first = *first;
    plan.last = *last;
    // Drops whatever rates a new plan starts with, so that it holds just the ticked ones, 9600
    // before 19200.
    plan.bauds.clear();
    if (baud9600_->isChecked())
        plan.bauds << 9600;
    if (baud19200_->isChecked())
        plan.bauds << 19200;
    if (plan.bauds.isEmpty()) {
        say(Text::tr("请至少选择一种波特率"));
        return std::nullopt;
    }
    return plan;
}

void ScanWindow::startScan()
{
    if (scan_.running())
        return;
    // The plan and the port are checked before anything is stopped or changed, so a refused start
    // leaves loops, line settings and earlier results as they were.
    const auto plan = planFromBoxes();
    if (!plan)
        return;
    if (!ctx_.port->portOpen()) {
        say(Text::tr("串口未打开，无法扫描"));
        return;
    }
    kit::stopLoops(ctx_.form);
    // The write walk has to stop along with the loops, or its frames would fall between the
    // probes.
    kit::control<rtu::FormTimer>(ctx_.form, QStringLiteral("Timer5"))->setInterval(0);
    results_->setRowCount(0);
    // Reset together with the rows, since ended() reports this count for the scan just finished.
    misfits_ = 0;
    use_->setEnabled(false);
    rtu::SerialComm &port = *ctx_.port;
    // Must come before the three changes below. The values follow the member order of Saved; three
    // of them are int, so a swapped pair would compile and restore the wrong setting.
    saved_ = {port.settings(), port.rThreshold(), port.inputLen(), port.inputMode()};
    // Threshold 0 raises no receive event, length 0 makes a read take everything waiting, and
    // input mode 1 delivers bytes instead of text, which a binary Modbus reply needs.
    port.setRThreshold(0);
    port.setInputLen(0);
    port.setInputMode(1);
    if (!scan_.start(*plan)) {
        // The line was already changed above, so a scan that does not start has to put it back
        // here.
        scan_.restoreLine();
        say(Text::tr("无法开始扫描"));
        return;
    }
    setRunning(true);
}

void ScanWindow::cancelScan()
{
    // Buttons and message are left alone here; they change in ended(), when the scan reports its
    // end.
    scan_.cancel();
}

void ScanWindow::addHit(const rtu::ScanHit &hit)
{
    const QString value = acquisition::temperatureText(acquisition::hundredths(hit.value));
    addRow({QString::number(hit.address), QString::number(hit.baud), value, Text::tr("应答正常")},
           hit.address, hit.baud, true);
    // addRow() appends and the table is not sorted, so the last row is the one just added. The
    // tooltip keeps the raw register value beside the converted temperature.
    results_->item(results_->rowCount() - 1, ValueColumn)->setToolTip(Text::tr("寄存器值 %1").arg(hit.value));
}

// Listed so the operator sees that something is there, but not to be used as found.
void ScanWindow::addMisfit(const rtu::ScanMisfit &misfit)
{
    // Counted here because the finished signal brings the number of hits but not of misfits.
    ++misfits_;
    addRow({QString::number(misfit.address), QString::number(misfit.baud), QString(),
            Text::tr("有应答但不符：%1").arg(misfitReason(misfit))},
           misfit.address, misfit.baud, false);
}

void ScanWindow::addRow(const QStringList &cells, int address, int baud, bool usable)
{
    const int row = results_->rowCount();
    results_->insertRow(row);
    for (int c = 0; c < ColumnCount; ++c) {
        auto *item = new QTableWidgetItem(cells.at(c));
        item->setData(AddressRole, address);
        item->setData(BaudRole, baud);
        // Enabled without selectable: the row can be read, but it cannot be chosen for the main
        // window.
        if (!usable)
            item->setFlags(Qt::ItemIsEnabled);
        results_->setItem(row, c, item);
    }
    // The first hit selects itself, which also enables the use button. Later hits leave the
    // selection alone, so they do not undo the operator's choice.
    if (usable && !results_->selectionModel()->hasSelection())
        results_->selectRow(row);
}

void ScanWindow::ended(rtu::ScanEnd end, int hits)
{
    setRunning(false);
    switch (end) {
    case rtu::ScanEnd::Done:
        // Two hits and one misfit give the text with both numbers; no hit and one misfit give the
        // text where %1 is the misfit count.
        if (misfits_ == 0)
            say(hits > 0 ? Text::tr("扫描结束：找到 %1 个应答").arg(hits)
                         : Text::tr("扫描结束：没有模块应答"));
        else
            say(hits > 0 ? Text::tr("扫描结束：找到 %1 个应答，另有 %2 个应答不符").arg(hits).arg(misfits_)
                         : Text::tr("扫描结束：没有正常应答，%1 个应答不符").arg(misfits_));
        break;
    case rtu::ScanEnd::Cancelled:
        say(Text::tr("扫描已取消，串口设置已恢复"));
        break;
    case rtu::ScanEnd::PortLost:
        say(Text::tr("串口已断开，扫描已停止"));
        break;
    }
}

void ScanWindow::setRunning(bool running)
{
    start_->setEnabled(!running);
    cancel_->setEnabled(running);
}

void ScanWindow::useChosen()
{
    const int row = results_->currentRow();
    // Qt keeps the current row apart from the selection: a click on a misfit can make its row
    // current without selecting it, so both are tested.
    if (row < 0 || !results_->selectionModel()->isRowSelected(row))
        return;
    const QTableWidgetItem *item = results_->item(row, AddressColumn);
    useScannedModule(ctx_.form, item->data(AddressRole).toInt(), item->data(BaudRole).toInt());
    say(Text::tr("已填入地址 %1，并选择 %2 波特；保存串口设置后生效")
            .arg(item->data(AddressRole).toInt()).arg(item->data(BaudRole).toInt()));
}

void ScanWindow::closeEvent(QCloseEvent *event)
{
    // Closing a dialog does not by itself destroy it, so the scan would otherwise go on probing
    // behind a hidden window.
    scan_.cancel();
    QDialog::closeEvent(event);
}

} // namespace app
