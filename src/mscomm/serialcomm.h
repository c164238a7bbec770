// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial-port component of the main window (MSComm1). It keeps its own receive buffer,
// thresholds and events over a link: a serial device, or a TCP connection when the port is
// named by a network address (tcp://, modbus-tcp://).

#include "files/filelayout.h"
#include "wire/link.h"
#include "wire/port.h"
#include "wire/portmap.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace rtu {

class SerialComm : public QObject {
    Q_OBJECT
public:
    static constexpr int ReceiveEvent = 2; // CommEvent of "data received"

    explicit SerialComm(QObject *parent = nullptr);
    ~SerialComm() override;

    // Where ports.set is, which maps port numbers to devices; read afresh at every open.
    void setFiles(const FileLayout &files) { files_ = files; }
    // ports.set beside the program in dir.
    void setProgramDir(const QString &dir) { setFiles(FileLayout(dir)); }

    // Port numbers 1 to MaxPortNumber; another number is refused and the old one kept.
    bool setCommPort(int n);
    // A device path or network address opened instead of the port number's device (the
    // command-line tool's --port /dev/..., --port tcp://...); empty goes back to the port
    // number. Checked like a mapped device.
    void setDevice(const QString &path) { device_ = path; }
    int commPort() const { return number_; }

    // "<baud>,<parity N/E/O/M/S>,<data bits>,<stop bits>"; a text that does not parse is
    // refused and the old one kept. Applied at once when the port is open; a network link
    // keeps them unused.
    bool setSettings(const QString &settings);
    QString settings() const { return settings_; }
    int baud() const { return line_.baud; }
    // Whether the open port (or, closed, the one it would open) is a network link.
    bool isNetworkLink() const;
    // What the line is: the settings on a serial line, the address on a network link.
    QString lineText() const;

    void setPortOpen(bool open);
    bool portOpen() const;
    // What kind of failure the last open met, or the loss that closed the port since, for
    // callers that word it themselves.
    using OpenFailure = LinkFailure;
    OpenFailure lastOpenFailure() const { return openFailure_; }
    // The device the current port number opens, and why the last open failed (empty after a
    // good open): shown as the tooltip of the port list.
    QString deviceName() const;
    QString deviceNameFor(int n) const;
    // The device as it was named when the port last opened (no file is read).
    QString openedDevice() const { return openedName_; }
    QString lastOpenError() const { return lastOpenError_; }

    void setInputMode(int mode) { inputMode_ = mode; }
    int inputMode() const { return inputMode_; }
    void setInputLen(int n) { inputLen_ = n < 0 ? 0 : n; }
    int inputLen() const { return inputLen_; }

    int inBufferCount() const;
    // 0 discards everything received so far, also what the OS and the link still hold.
    void setInBufferCount(int n);
    // 0 discards bytes not yet sent.
    void setOutBufferCount(int n);
    // Setting the threshold arms the receive event again, even to the same value.
    void setRThreshold(int n);
    int rThreshold() const { return rThreshold_; }
    // Start-up and the serial-number write ready the port the same way: binary input, whole
    // reads, both buffers emptied, no send events, a receive event from the first byte, binary
    // input once more.
    void prepareForReplies();

    // Queues the bytes for the line; a closed port sends nothing. A failed write closes the port.
    void output(const QByteArray &bytes);
    // Up to max of the buffered bytes, the oldest first; the rest stay buffered. For a reader
    // that must not take bytes past the end of the reply it awaits.
    QByteArray take(int max);
    // InputLen 0: every buffered byte; InputLen n: exactly n bytes when at least n are
    // buffered, else none and the buffer stays as it is.
    QByteArray input();
    int commEvent() const { return commEvent_; }
    // The port under the component: the exchange engine watches the line there.
    Port &port() { return port_; }
    const Port &port() const { return port_; }
    // A receive event has been raised and not yet delivered.
    bool receiveEventPending() const { return eventQueued_; }

signals:
    // Raised once when an arrival brings the buffered count up to a receive threshold above 0;
    // raised again only after the count has dropped below the threshold or the threshold has
    // been set anew. It is delivered from the event loop, never from inside the link's own
    // readyRead, so bytes that arrive while a handler waits are still seen.
    void OnComm();
    // The port closed itself: the adapter went away, or reading or writing failed.
    void portLost(const QString &reason);
    // For whoever records the line: every chunk read from the device, and the count of bytes
    // the device has taken of what output() queued.
    void chunkReceived(const QByteArray &bytes);
    void bytesWritten(qint64 bytes);
    // Bytes a Modbus TCP link received that answer no open request; never in the buffer.
    void strayReceived(const QByteArray &bytes);

private:
    static std::optional<LineSettings> parseSettings(const QString &text);
    bool openDevice();
    void closeDevice();
    void pull();
    void onReceived(const QByteArray &chunk);
    void checkThreshold();
    void deliverOnComm();
    void rearm();
    void closeAfterFailure(const QString &reason);

    Port port_;
    FileLayout files_;
    QString device_;
    OpenFailure openFailure_ = OpenFailure::None;
    QString settings_ = QStringLiteral("9600,N,8,1");
    LineSettings line_;
    QString lastOpenError_;
    QString openedName_;
    QByteArray buffer_;
    int number_ = 1;
    int inputMode_ = 0;
    int inputLen_ = 0;
    int rThreshold_ = 0;
    int commEvent_ = 0;
    bool armed_ = true;         // the next arrival that reaches the threshold raises OnComm
    bool eventQueued_ = false;
};

} // namespace rtu
