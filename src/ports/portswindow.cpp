// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/portswindow.h"

#include "kit/buttons.h"

#include "files/commsettings.h"
#include "wire/portmap.h"
#include "wire/deviceaccess.h"
#include "wire/netaddress.h"
#include "mscomm/serialcomm.h"
#include "wire/tcplink.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(frmPorts)
};

// The header labels in build() and the cells in fillTable() follow this order. ColumnCount bounds
// the loop that reads the cells, so a new column needs an entry in all three places or cells.at(c)
// runs past its list.
enum Column { DeviceColumn, ByIdColumn, DescriptionColumn, MakerColumn, VidPidColumn, SerialColumn,
              ComColumn, AccessColumn, LatencyColumn, ColumnCount };

bool sameEntry(const rtu::PortEntry &a, const rtu::PortEntry &b)
{
    return a.path == b.path && a.byIdPath == b.byIdPath && a.description == b.description
        && a.manufacturer == b.manufacturer && a.vidPid == b.vidPid
        && a.serialNumber == b.serialNumber && a.comNumbers == b.comNumbers
        && a.latencyMs == b.latencyMs;
}

// Order counts: the same devices in another order are a change, because row r of the table is
// looked up as shown_.at(r). Passing both ends to std::equal makes lists of different length
// unequal instead of reading past the shorter one.
bool sameList(const QList<rtu::PortEntry> &a, const QList<rtu::PortEntry> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameEntry);
}

// Numbers 1 and 3 give "COM1, COM3"; a device without a port number gives an empty cell.
QString comText(const QList<int> &numbers)
{
    QStringList names;
    for (int n : numbers)
        names << QStringLiteral("COM%1").arg(n);
    return names.join(QStringLiteral(", "));
}

QString accessWord(rtu::DeviceAccess access)
{
    switch (access) {
    case rtu::DeviceAccess::Usable: return Text::tr("可用");
    case rtu::DeviceAccess::Missing: return Text::tr("不存在");
    case rtu::DeviceAccess::NotSerial: return Text::tr("不是串行设备");
    case rtu::DeviceAccess::NoPermission: return Text::tr("无权限");
    }
    return {};
}

QString addressForm()
{
    return Text::tr("网络地址应为 tcp://主机:端口 或 modbus-tcp://主机[:端口]，端口为 1 到 65535");
}

// A by-id link survives re-plugging; the device path itself may name another adapter next time.
QString nameToAssign(const rtu::PortEntry &entry)
{
    return entry.byIdPath.isEmpty() ? entry.path : entry.byIdPath;
}

} // namespace

// The timer is wired here but started in showEvent(), so a window that was built and not shown
// does not poll.
PortsWindow::PortsWindow(rtu::SerialComm &port, const QString &programDir, QWidget *parent)
    : QDialog(parent), port_(port), programDir_(programDir)
{
    setObjectName(QStringLiteral("frmPorts"));
    setWindowTitle(Text::tr("串口设备"));
    lister_.setSettingsFolder(programDir_);
    build();
    poll_.setInterval(RefreshMs);
    connect(&poll_, &QTimer::timeout, this, &PortsWindow::refresh);
}

void PortsWindow::build()
{
    auto *layout = new QVBoxLayout(this);
    list_ = new QTableWidget(0, ColumnCount, this);
    list_->setObjectName(QStringLiteral("lstPorts"));
    list_->setHorizontalHeaderLabels({Text::tr("设备"), Text::tr("by-id 名称"),
                                      Text::tr("描述"), Text::tr("制造商"),
                                      QStringLiteral("VID:PID"), Text::tr("序列号"),
                                      Text::tr("串口号"), Text::tr("状态"), Text::tr("延迟 (ms)")});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(list_, 1);
    // Choosing a row starts a chain: rowChosen() writes the device into path_, whose textChanged
    // signal then runs updateHint(). Typing a path by hand enters the same chain at its second
    // step.
    connect(list_, &QTableWidget::itemSelectionChanged, this, &PortsWindow::rowChosen);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(Text::tr("设备"), this));
    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("txtPortsPath"));
    path_->setPlaceholderText(Text::tr("选择上表中的设备，或输入设备路径，如 /dev/ttyUSB0，"
                                       "或网络地址，如 tcp://10.0.0.5:4001"));
    row->addWidget(path_, 1);
    row->addWidget(new QLabel(Text::tr("串口号"), this));
    com_ = new QComboBox(this);
    com_->setObjectName(QStringLiteral("cboPortsCom"));
    // Entry i stands for COM(i + 1). showEvent() and assign() convert between the two by one, so
    // nothing may be put in front of COM1.
    for (int n = 1; n <= rtu::MaxPortNumber; ++n)
        com_->addItem(QStringLiteral("COM%1").arg(n));
    row->addWidget(com_);
    auto *assignButton = new QPushButton(Text::tr("设为"), this);
    assignButton->setObjectName(QStringLiteral("cmdPortsAssign"));
    row->addWidget(assignButton);
    test_ = new QPushButton(Text::tr("测试连接"), this);
    test_->setObjectName(QStringLiteral("cmdPortsTest"));
    kit::fitText(test_);
    row->addWidget(test_);
    layout->addLayout(row);
    connect(test_, &QPushButton::clicked, this, &PortsWindow::testConnection);
    connect(path_, &QLineEdit::textChanged, this, &PortsWindow::updateHint);
    connect(assignButton, &QPushButton::clicked, this, &PortsWindow::assign);

    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("lblPortsHint"));
    hint_->setWordWrap(true);
    // The hint can hold a shell command and a udev rule; selectable text lets the operator copy
    // them.
    hint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hint_->setStyleSheet(QStringLiteral("color: #b00000;"));
    layout->addWidget(hint_);
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("lblPortsState"));
    state_->setWordWrap(true);
    layout->addWidget(state_);
    resize(960, 360);
    // Laid out at once, so every control has its size before the window is first shown.
    layout->activate();
}

void PortsWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Port numbers start at 1 and entries at 0: COM3 selects entry 2.
    com_->setCurrentIndex(port_.commPort() - 1);
    // The timer first fires a full RefreshMs after start(), so without this call the window would
    // open on an empty or outdated list.
    refresh();
    poll_.start();
}

void PortsWindow::hideEvent(QHideEvent *event)
{
    // Closed, the window costs nothing.
    poll_.stop();
    QDialog::hideEvent(event);
}

void PortsWindow::refresh()
{
    const QList<rtu::PortEntry> entries = lister_.list();
    // Rebuilt only on a change, so the operator's selection stays while nothing moves.
    if (!sameList(entries, shown_))
        fillTable(entries);
    // Run even when the list is the same: the hint asks deviceAccess() anew, and permission on a
    // device can change while its entry does not.
    updateHint();
}

// Rebuilds all rows and finds the selected device again by its path, since its row number may have
// moved when another adapter came or went.
void PortsWindow::fillTable(const QList<rtu::PortEntry> &entries)
{
    const int current = list_->currentRow();
    // Must be read before shown_ is replaced: the current row still refers to the old list.
    const QString selected = current >= 0 && current < shown_.size() ? shown_.at(current).path : QString();
    shown_ = entries;
    // Without this, selecting the row again below would emit itemSelectionChanged, and rowChosen()
    // would overwrite whatever the operator has typed into path_ since.
    const QSignalBlocker quiet(list_);
    list_->clearContents();
    list_->setRowCount(int(entries.size()));
    int keep = -1;
    for (int r = 0; r < entries.size(); ++r) {
        const rtu::PortEntry &entry = entries.at(r);
        // One cell for each Column value, in that order. A negative latency means there is none to
        // show, so its cell stays empty.
        const QStringList cells{entry.path, entry.byIdName, entry.description, entry.manufacturer,
                                entry.vidPid, entry.serialNumber, comText(entry.comNumbers),
                                accessWord(rtu::deviceAccess(entry.path)),
                                entry.latencyMs < 0 ? QString() : QString::number(entry.latencyMs)};
        for (int c = 0; c < ColumnCount; ++c)
            list_->setItem(r, c, new QTableWidgetItem(cells.at(c)));
        // The cell shows the short by-id name; the tooltip gives the full path of the link.
        list_->item(r, ByIdColumn)->setToolTip(entry.byIdPath);
        if (entry.path == selected)
            keep = r;
    }
    // If the selected device has gone, keep is still -1 and no row is selected; the text in path_
    // stays as it was.
    if (keep >= 0)
        list_->selectRow(keep);
    list_->resizeColumnsToContents();
}

void PortsWindow::rowChosen()
{
    // The current row is -1 when there is none, which shown_.at() must not be given.
    const int r = list_->currentRow();
    if (r >= 0 && r < shown_.size())
        path_->setText(nameToAssign(shown_.at(r)));
}

// The device being assigned says what is wrong with it; else the first listed device this user
// may not open says how to get the permission.
void PortsWindow::updateHint()
{
    const QString typed = path_->text().trimmed();
    QString hint;
    if (rtu::isNetAddress(typed)) {
        // A well-formed address clears the hint. This checks the form alone, with no connection
        // made, so it can run on every keystroke.
        hint = rtu::parseNetAddress(typed) ? QString() : addressForm();
    } else if (!typed.isEmpty()) {
        hint = rtu::deviceAccessText(typed, rtu::deviceAccess(typed));
    } else {
        for (const rtu::PortEntry &entry : std::as_const(shown_)) {
            const rtu::DeviceAccess access = rtu::deviceAccess(entry.path);
            if (access == rtu::DeviceAccess::NoPermission) {
                hint = rtu::deviceAccessText(nameToAssign(entry), access);
                break;
            }
        }
        // Latency comes last: a device that may not be opened matters more than one that answers
        // late, so this is reached when nothing is typed and no listed device lacks permission.
        if (hint.isEmpty())
            hint = latencyHint();
    }
    if (hint_->text() != hint)
        hint_->setText(hint);
}

// An adapter that holds received bytes for more than a millisecond delays every reply by that
// much: the first one listed so says how to set it to 1.
QString PortsWindow::latencyHint() const
{
    for (const rtu::PortEntry &entry : std::as_const(shown_)) {
        // With 16 ms the hint names that adapter, while 0, 1 and the negative "no value" pass. The
        // last arg() call fills %3 and %4 together, so a percent sign in the file name is not
        // taken for another marker.
        if (entry.latencyMs > 1)
            return Text::tr("%1 的 USB 延迟为 %2 ms，每个应答因此最多晚到 %2 ms。以 root 执行 echo 1 > %3 "
                            "可立即设为 1 ms；长期有效请添加 udev 规则：%4")
                .arg(entry.path).arg(entry.latencyMs).arg(entry.latencyFile, rtu::latencyRule());
    }
    return {};
}

void PortsWindow::say(const QString &text)
{
    state_->setText(text);
}

// Checks run from cheap to costly, and a refusal returns with its reason in state_ before
// ports.set is touched. The order is: some text, a form the port map accepts, a device that is
// present and serial, then the write.
void PortsWindow::assign()
{
    const QString device = path_->text().trimmed();
    const int n = com_->currentIndex() + 1;
    if (device.isEmpty()) {
        say(Text::tr("请先在表中选择设备或输入设备路径"));
        return;
    }
    // Kept because it decides two things: which form the refusal describes, and whether there is a
    // device file to look at.
    const bool network = rtu::isNetAddress(device);
    if (!rtu::isPortMapDevice(device)) {
        say(network ? addressForm() : Text::tr("设备路径须以 / 开头，如 /dev/ttyUSB0"));
        return;
    }
    // Whether the address answers is not asked: a gateway may be off while it is set up.
    const rtu::DeviceAccess access = network ? rtu::DeviceAccess::Usable : rtu::deviceAccess(device);
    // Lacking permission is the user's to mend: the mapping itself is right.
    if (access == rtu::DeviceAccess::Missing || access == rtu::DeviceAccess::NotSerial) {
        say(rtu::deviceAccessText(device, access));
        return;
    }
    // Filled by assignPort() when it has a reason to give; the message falls back to a general one
    // when it stays empty.
    QString why;
    if (!rtu::assignPort(QDir(programDir_).filePath(QStringLiteral("ports.set")), n, device, &why)) {
        say(why.isEmpty() ? Text::tr("无法写入 ports.set，请检查程序目录") : Text::tr("无法写入 ports.set：%1").arg(why));
        return;
    }
    say(Text::tr("COM%1 已设为 %2，下次打开 COM%1 时生效").arg(n).arg(device));
    // Lists at once rather than at the next poll, so the window is up to date before listeners of
    // portAssigned run. They hear of successful writes alone, as the refusals above return first.
    refresh();
    emit portAssigned(n, device);
}

void PortsWindow::testConnection()
{
    const QString typed = path_->text().trimmed();
    if (typed.isEmpty()) {
        say(Text::tr("请先在表中选择设备或输入设备路径"));
        return;
    }
    if (!rtu::isNetAddress(typed)) {
        // Opening a real adapter would move its modem lines: it is only looked at.
        const rtu::DeviceAccess access = rtu::deviceAccess(typed);
        say(access == rtu::DeviceAccess::Usable ? Text::tr("%1 可以打开").arg(typed) : rtu::deviceAccessText(typed, access));
        return;
    }
    const auto address = rtu::parseNetAddress(typed);
    if (!address) {
        say(addressForm());
        return;
    }
    say(Text::tr("正在连接 %1……").arg(address->text()));
    // Events are handled while open() waits, so a second click could otherwise start another test
    // inside this one.
    test_->setEnabled(false);
    // For the same reason the window can be destroyed during open(). The pointer then turns null,
    // and the function must return without touching a member.
    const QPointer<PortsWindow> alive(this);
    rtu::TcpLink link(*address);
    QElapsedTimer clock;
    clock.start();
    const bool connected = link.open();
    // Taken before close(), so the time shown is that of connecting alone.
    const qint64 ms = clock.elapsed();
    // The link is a local object, not a child of the window, so it can be closed before asking
    // whether the window still exists.
    link.close();
    if (!alive)
        return;
    test_->setEnabled(true);
    say(connected ? Text::tr("已连接到 %1（用时 %2 ms）").arg(address->text()).arg(ms) : link.error());
}

} // namespace app
