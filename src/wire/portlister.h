// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial devices of this machine, for a listing of ports: what Qt Serial Port enumerates,
// the links of /dev/serial/by-id (which keep naming one adapter whichever ttyUSB number it
// gets at plugging in), and the devices that ports.set maps a port number to. Each entry says
// which port numbers (COMn) open it. Plain data, no window: the command-line tool prints it
// and a window may show it.

#include <QList>
#include <QString>

namespace rtu {

struct PortEntry {
    QString path;          // the device itself, links resolved: /dev/ttyUSB0 (COM3 on Windows)
    QString byIdName;      // its link in the by-id folder, e.g. usb-FTDI_FT232R_USB_UART_A10K-if00-port0
    QString byIdPath;      // that link's whole path; both empty when it has none
    QString description;   // as the system describes the adapter; empty when it does not say
    QString manufacturer;
    QString vidPid;        // USB vendor and product as "0403:6001"; empty when not a USB device
    QString serialNumber;  // the adapter's own serial number, where it has one
    QList<int> comNumbers; // port numbers 1..25 that open it: ports.set, else /dev/ttyS<n-1>
    // A USB adapter's latency timer: how long it holds received bytes before passing them on
    // (16 ms by FTDI's default). -1 when the device has none.
    int latencyMs = -1;
    QString latencyFile;   // where it is read, and written to change it
};

// The latency timer of the device at path under folder (<folder>/<tty>/latency_timer); -1
// when there is none.
int latencyTimer(const QString &folder, const QString &path, QString *file = nullptr);

// The udev rule that sets every FTDI adapter's latency timer to 1 ms when it is plugged in.
QString latencyRule();

class PortLister {
public:
    static QString defaultByIdFolder(); // /dev/serial/by-id
    static QString defaultLatencyFolder(); // /sys/bus/usb-serial/devices

    // Tests point this at a folder of their own links.
    void setByIdFolder(const QString &folder) { byIdFolder_ = folder; }
    // The folder whose ports.set is read for the port numbers; empty: the /dev/ttyS rule alone.
    void setSettingsFolder(const QString &folder) { settingsFolder_ = folder; }
    // Tests point this at a folder of their own <tty>/latency_timer files.
    void setLatencyFolder(const QString &folder) { latencyFolder_ = folder; }
    // Whether what Qt Serial Port enumerates is listed too (tests list only their own devices).
    void setSystemPorts(bool listed) { systemPorts_ = listed; }

    // Every device once, by path. A by-id link or a ports.set entry counts only when it leads to
    // a character device that exists.
    QList<PortEntry> list() const;

private:
    QString byIdFolder_ = defaultByIdFolder();
    QString settingsFolder_;
    QString latencyFolder_ = defaultLatencyFolder();
    bool systemPorts_ = true;
};

} // namespace rtu
