// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/linktools.h"

#include "ports/linkstatus.h"
#include "ports/portswindow.h"
#include "ports/scanwindow.h"
#include "mscomm/linkwatcher.h"
#include "mscomm/road.h"

#include <QCoreApplication>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>

namespace app {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(mnuTools)
};

} // namespace

LinkTools::LinkTools(const kit::FormContext &ctx, QObject *parent) : QObject(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("linkTools"));
    watcher_ = new rtu::LinkWatcher(*ctx_.port, this);
    watcher_->setObjectName(QStringLiteral("linkWatcher"));
    status_ = new LinkStatus(ctx_.form, *ctx_.port, this);
    // Tool windows of frmMain: their own windows, above it.
    ports_ = new PortsWindow(*ctx_.port, ctx_.files.settingsFolder(), ctx_.form);
    ports_->setWindowFlag(Qt::Window);
    scan_ = new ScanWindow(ctx_, ctx_.form);
    scan_->setWindowFlag(Qt::Window);

    connect(watcher_, &rtu::LinkWatcher::linkEvent, status_, &LinkStatus::showLinkEvent);
    connect(ctx_.road, &rtu::Road::exchangeClosed, status_, [this](const rtu::ExchangeRecord &record) {
        status_->showExchange(record, ctx_.road->stats());
    });
    connect(ctx_.road, &rtu::Road::exchangeDoubtful, status_, &LinkStatus::showDoubtful);
    connect(ctx_.road, &rtu::Road::lineNeverQuiet, status_, &LinkStatus::showLineNeverQuiet);
    watchPortChanges();
    addActions();
}

// Every place that opens, closes or re-sets the port: the port list and the settings save
// (connected after the port panel, so they run after its action), an assignment in frmPorts,
// and a scan's changes of speed and its end.
void LinkTools::watchPortChanges()
{
    connect(kit::control<QComboBox>(ctx_.form, QStringLiteral("Combo1")), &QComboBox::activated,
            this, &LinkTools::refreshStatus);
    connect(kit::control<QPushButton>(ctx_.form, QStringLiteral("cmdCom")), &QPushButton::clicked,
            this, &LinkTools::refreshStatus);
    connect(ports_, &PortsWindow::portAssigned, this, &LinkTools::refreshStatus);
    connect(&scan_->scan(), &rtu::BusScan::probing, this, &LinkTools::refreshStatus);
    connect(&scan_->scan(), &rtu::BusScan::finished, this, &LinkTools::refreshStatus);
}

void LinkTools::addActions()
{
    auto *menu = kit::control<QMenu>(ctx_.form, QStringLiteral("mnuTools"));
    QAction *ports = menu->addAction(Text::tr("串口设备(&P)"));
    ports->setObjectName(QStringLiteral("actPorts"));
    connect(ports, &QAction::triggered, this, [this] { showWindow(ports_); });
    QAction *scan = menu->addAction(Text::tr("扫描总线(&S)"));
    scan->setObjectName(QStringLiteral("actScan"));
    connect(scan, &QAction::triggered, this, [this] { showWindow(scan_); });
}

void LinkTools::showWindow(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

void LinkTools::refreshStatus()
{
    status_->refresh();
}

} // namespace app
