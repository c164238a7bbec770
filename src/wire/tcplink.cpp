// SPDX-License-Identifier: GPL-3.0-or-later
#include "wire/tcplink.h"

#include "wire/quitting.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace rtu {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(MSComm1)
};

LinkFailure failureKind(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return LinkFailure::Refused;
    case QAbstractSocket::HostNotFoundError: return LinkFailure::NotResolved;
    case QAbstractSocket::NetworkError: return LinkFailure::Unreachable;
    case QAbstractSocket::SocketTimeoutError: return LinkFailure::TimedOut;
    default: return LinkFailure::Other;
    }
}

QString failureText(const QString &name, LinkFailure failure, const QString &detail)
{
    switch (failure) {
    case LinkFailure::Refused:
        return Text::tr("%1 拒绝连接").arg(name);
    case LinkFailure::NotResolved:
        return Text::tr("找不到主机 %1").arg(name);
    case LinkFailure::Unreachable:
        return Text::tr("无法到达 %1：%2").arg(name, detail);
    case LinkFailure::TimedOut:
        return Text::tr("连接 %1 超时（%2 秒内无应答）").arg(name).arg(TcpLink::ConnectTimeoutMs / 1000);
    default:
        return Text::tr("无法连接 %1：%2").arg(name, detail);
    }
}

QString lossText(const QString &name, LinkFailure failure, const QString &words, const QString &detail)
{
    switch (failure) {
    case LinkFailure::ClosedByPeer:
        return Text::tr("%1 关闭了连接，串口已关闭").arg(name);
    case LinkFailure::Refused:
        return Text::tr("%1 拒绝了连接（它说：“%2”），串口已关闭").arg(name, words);
    case LinkFailure::Reset:
        return Text::tr("%1 重置了连接，串口已关闭").arg(name);
    case LinkFailure::Silent:
        return Text::tr("%1 不再应答（网线断开或设备断电？），串口已关闭").arg(name);
    default:
        return Text::tr("与 %1 的连接中断：%2，串口已关闭").arg(name, detail);
    }
}

// Text a device server sends before it closes a connection it will not serve (ser2net: "Port
// already in use"), as against the bytes of a reply.
bool isWords(const QByteArray &bytes)
{
    bool letter = false;
    for (const char c : bytes) {
        if ((c < 0x20 || c > 0x7e) && c != '\r' && c != '\n' && c != '\t')
            return false;
        letter = letter || QChar::isLetter(char16_t(c));
    }
    return letter;
}

#ifdef Q_OS_LINUX
void setOption(int fd, int level, int name, int value)
{
    ::setsockopt(fd, level, name, &value, sizeof value);
}
#endif

} // namespace

TcpLink::TcpLink(const NetAddress &address, QObject *parent)
    : Link(parent), address_(address), socket_(new QTcpSocket(this))
{
    connect(socket_, &QTcpSocket::readyRead, this, &TcpLink::onReadyRead);
    connect(socket_, &QTcpSocket::bytesWritten, this, &TcpLink::onWritten);
    connect(socket_, &QTcpSocket::errorOccurred, this, &TcpLink::onBroken);
    connect(socket_, &QTcpSocket::disconnected, this, &TcpLink::onBroken);
}

TcpLink::~TcpLink()
{
    // A connect still waiting gives up; its wait returns without touching this.
    if (connecting_)
        connecting_->quit();
    socket_->disconnect(this);
    dropWatch();
    socket_->abort();
}

void TcpLink::dropWatch()
{
#ifdef Q_OS_LINUX
    if (watch_ >= 0)
        ::close(watch_);
#endif
    watch_ = -1;
}

bool TcpLink::open()
{
    if (open_ || connecting_)
        return open_;
    socket_->abort();
    stream_.clear();
    frames_.clear();
    heard_.clear();
    sent_.clear();
    awaited_.reset();
    socket_->connectToHost(address_.host, address_.port);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    // "At most 3 s" is the promise: a coarse timer may end it a little early or late.
    limit.setTimerType(Qt::PreciseTimer);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(socket_, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    connect(socket_, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    limit.start(ConnectTimeoutMs);
    connecting_ = &loop;
    const QPointer<TcpLink> alive(this);
    if (socket_->state() != QAbstractSocket::UnconnectedState && !isQuitting())
        loop.exec();
    if (!alive)
        return false;
    connecting_ = nullptr;
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        failOpen(!limit.isActive());
        return false;
    }
    tune();
    open_ = true;
    setFailure(LinkFailure::None, {});
    return true;
}

void TcpLink::failOpen(bool timedOut)
{
    const LinkFailure failure = timedOut && socket_->error() == QAbstractSocket::UnknownSocketError
        ? LinkFailure::TimedOut : failureKind(socket_->error());
    setFailure(failure, failureText(address_.text(), failure, socket_->errorString()));
    socket_->abort();
}

// Requests go out at once, and a gateway that is gone without a word is found out.
void TcpLink::tune()
{
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#ifdef Q_OS_LINUX
    const int fd = int(socket_->socketDescriptor());
    setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, KeepIdleS);
    setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, KeepIntervalS);
    setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, KeepCount);
    setOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, UnacknowledgedMs);
    dropWatch();
    watch_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
#endif
}

// A device server without TCP_NODELAY holds the rest of a reply until its first segment is
// acknowledged, and Linux delays that acknowledgement (tens of ms) waiting for data to carry it:
// the tool sends nothing until the reply is whole. Quick acknowledgement is not sticky (the
// kernel goes back to delaying in request-and-reply traffic), so it is asked for again after
// every receive; asking also sends an acknowledgement still pending.
void TcpLink::acknowledgeNow()
{
#ifdef Q_OS_LINUX
    setOption(int(socket_->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, 1);
#endif
}

void TcpLink::close()
{
    if (connecting_)
        connecting_->quit();
    open_ = false;
    dropWatch();
    socket_->abort();
}

qint64 TcpLink::bytesAvailable() const
{
    if (!open_)
        return 0;
    return modbus() ? frames_.size() : socket_->bytesAvailable();
}

QByteArray TcpLink::readAll()
{
    if (!open_)
        return {};
    if (!modbus()) {
        const QByteArray bytes = socket_->readAll();
        heard_ = (heard_ + bytes).right(MaxWords);
        return bytes;
    }
    QByteArray taken;
    taken.swap(frames_);
    return taken;
}

bool TcpLink::write(const QByteArray &bytes)
{
    if (!open_)
        return false;
    QByteArray wire = bytes;
    if (modbus()) {
        wire = mbapRequest(++transaction_, bytes);
        MbapAdu awaited;
        awaited.transaction = transaction_;
        awaited.unit = quint8(bytes[0]);
        awaited_ = awaited;
        sent_.append({wire.size(), bytes.size()});
    }
    if (socket_->write(wire) != wire.size()) {
        onBroken();
        return false;
    }
    socket_->flush();
    return true;
}

void TcpLink::onWritten(qint64 bytes)
{
    if (!modbus()) {
        emit bytesWritten(bytes);
        return;
    }
    // Reported in the RTU frame's bytes, once its whole ADU is out.
    while (bytes > 0 && !sent_.isEmpty()) {
        Sent &head = sent_.first();
        const qint64 part = std::min(bytes, head.aduBytes);
        head.aduBytes -= part;
        bytes -= part;
        if (head.aduBytes == 0) {
            emit bytesWritten(head.frameBytes);
            sent_.removeFirst();
        }
    }
}

bool TcpLink::matches(const MbapAdu &adu) const
{
    return awaited_ && adu.transaction == awaited_->transaction && adu.protocol == 0
        && adu.unit == awaited_->unit && !adu.pdu.isEmpty();
}

void TcpLink::onReadyRead()
{
    if (!open_)
        return;
    acknowledgeNow();
    if (!modbus()) {
        emit readyRead();
        return;
    }
    QByteArray garbage;
    const QList<MbapAdu> adus = stream_.feed(socket_->readAll(), &garbage);
    if (!garbage.isEmpty())
        emit strayReceived(garbage);
    for (const MbapAdu &adu : adus) {
        if (!matches(adu)) {
            emit strayReceived(adu.bytes);
            continue;
        }
        // One reply per request: a second copy is stray.
        awaited_.reset();
        frames_ += rtuLayoutOf(adu.unit, adu.pdu);
    }
    if (!frames_.isEmpty())
        emit readyRead();
}

// The peer's last bytes when they are words, read or not yet read.
QString TcpLink::peerWords() const
{
    if (modbus())
        return {};
    const QByteArray last = (heard_ + socket_->peek(MaxWords)).right(MaxWords);
    return isWords(last) ? QString::fromLatin1(last).simplified() : QString();
}

LinkFailure TcpLink::lossKind() const
{
    switch (socket_->error()) {
    case QAbstractSocket::RemoteHostClosedError:
        // Words and then the end: a refusal, ended by a reset when our request was still unread.
        if (!peerWords().isEmpty())
            return LinkFailure::Refused;
#ifdef Q_OS_LINUX
    {
        // Qt reports a reset as a close; the connection a reset ends is closed at once, one the
        // peer closed waits for our own close.
        tcp_info info {};
        socklen_t size = sizeof info;
        if (watch_ >= 0 && ::getsockopt(watch_, IPPROTO_TCP, TCP_INFO, &info, &size) == 0
            && info.tcpi_state == TCP_CLOSE)
            return LinkFailure::Reset;
    }
#endif
        return LinkFailure::ClosedByPeer;
    case QAbstractSocket::UnknownSocketError:
        return socket_->state() != QAbstractSocket::ConnectedState ? LinkFailure::ClosedByPeer : LinkFailure::Other;
    // Nothing acknowledged for UnacknowledgedMs or no keep-alive probe answered, or the way to
    // the peer is gone: the peer fell silent without a word.
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
        return LinkFailure::Silent;
    default:
        return LinkFailure::Other;
    }
}

void TcpLink::onBroken()
{
    if (!open_)
        return;
    const LinkFailure kind = lossKind();
    setFailure(kind, lossText(address_.text(), kind, peerWords(), socket_->errorString()));
    const QString reason = error();
    // The bytes that came before the end are still there to read; what matters is that the
    // link is gone.
    close();
    emit lost(reason);
}

} // namespace rtu
