#include "link/serialcomm.h"

#include <QSerialPort>

namespace rtu {

SerialComm::SerialComm(QObject *parent) : QObject(parent), serial_(new QSerialPort(this)) {}
SerialComm::~SerialComm() = default;
void SerialComm::setProgramDir(const QString &dir) { programDir_ = dir; }
bool SerialComm::setCommPort(int n) { port_ = n; return true; }
bool SerialComm::setSettings(const QString &s) { settings_ = s; return true; }
void SerialComm::setPortOpen(bool) {}
bool SerialComm::portOpen() const { return false; }
QString SerialComm::deviceName() const { return deviceNameFor(port_); }
QString SerialComm::deviceNameFor(int) const { return {}; }
int SerialComm::inBufferCount() const { return int(buffer_.size()); }
void SerialComm::setInBufferCount(int) { buffer_.clear(); }
void SerialComm::setOutBufferCount(int) {}
void SerialComm::output(const QByteArray &) {}
QByteArray SerialComm::input() { return {}; }
void SerialComm::pull() {}
void SerialComm::onReadyRead() {}
void SerialComm::onError(int) {}
void SerialComm::closeAfterFailure(const QString &) {}

} // namespace rtu
