// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulator's end of the serial line: the master of a new pseudo-terminal (whose slave the
// tool opens) or an existing serial device, raw 8N1 at the baud.

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>

namespace sim {

class Line : public QObject {
    Q_OBJECT
public:
    ~Line() override;

    // A new pseudo-terminal; path() is its slave, the device the tool opens.
    bool openPty(int baud, QString *error);
    bool openDevice(const QString &path, int baud, QString *error);
    // What the tool opens: the device, or the network address (see NetLine).
    virtual QString path() const { return path_; }
    virtual bool isPty() const { return keepSlave_ >= 0; }
    // The speed the device is set to now, in baud (0 when it is none of the usual rates). On a
    // pseudo-terminal both ends share one set of line settings, so this is what the tool on
    // the slave last chose.
    virtual int speed() const;

    // Queued when the line cannot take it all now; never blocks.
    virtual void write(const QByteArray &bytes);

signals:
    void received(const QByteArray &bytes);
    // The device went away (an unplugged adapter); nothing more will come.
    void lost(const QString &why);

private:
    void readable();
    void flush();
    void watch();
    void watchClients();
    void clientsChanged();

    int fd_ = -1;
    // Our own handle on the slave: without it the master reads EIO (and polls as readable
    // for ever) whenever the tool has the port closed.
    int keepSlave_ = -1;
    // The tool's opens and closes of the slave (inotify), and how many of its handles are open.
    int clientWatch_ = -1;
    int clients_ = 0;
    std::unique_ptr<QSocketNotifier> clientNotifier_;
    QString path_;
    QByteArray outgoing_;
    std::unique_ptr<QSocketNotifier> reader_;
    std::unique_ptr<QSocketNotifier> writer_;
};

} // namespace sim
