// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// frmPorts: the serial devices present, by their real names, which port number of the tool
// opens each, and a USB adapter's latency timer; a device or a network address (a serial device
// server or a Modbus TCP gateway) is given a port number here (ports.set) instead of by hand.

#include "wire/portlister.h"

#include <QDialog>
#include <QList>
#include <QTimer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace rtu { class SerialComm; }

namespace app {

class PortsWindow : public QDialog {
    Q_OBJECT
public:
    // Devices come and go with the adapters; a poll this often is enough to follow them.
    static constexpr int RefreshMs = 1000;

    PortsWindow(rtu::SerialComm &port, const QString &programDir, QWidget *parent = nullptr);

    // Tests point its by-id folder at links of their own.
    rtu::PortLister &lister() { return lister_; }
    // Lists the devices again now (the window also does it by itself while shown).
    void refresh();
    bool refreshing() const { return poll_.isActive(); }

    // The click on cmdPortsAssign: the device in txtPortsPath becomes the port chosen in
    // cboPortsCom, in ports.set.
    void assign();
    // The click on cmdPortsTest: a network address in txtPortsPath is connected to for at most
    // 3 s (events are handled meanwhile); a device is checked without opening it.
    void testConnection();

signals:
    void portAssigned(int n, const QString &device);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void build();
    void fillTable(const QList<rtu::PortEntry> &entries);
    void rowChosen();
    void updateHint();
    void say(const QString &text);
    QString latencyHint() const;

    rtu::SerialComm &port_;
    QString programDir_;
    rtu::PortLister lister_;
    QList<rtu::PortEntry> shown_;
    QTimer poll_;
    QTableWidget *list_ = nullptr;
    QLineEdit *path_ = nullptr;
    QComboBox *com_ = nullptr;
    QPushButton *test_ = nullptr;
    QLabel *hint_ = nullptr;
    QLabel *state_ = nullptr;
};

} // namespace app
