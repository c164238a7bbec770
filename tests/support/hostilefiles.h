// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a settings file's name may hold instead of a file: a FIFO, a device node, a folder, or a
// symbolic link to a FIFO or a device. The device is a node of the test's own (mknod, as root:
// the zero device, which never ends), never /dev/zero itself, so a program that replaces it
// replaces only the test's copy; without root a link to /dev/null stands in for it. A watcher
// thread tells whether anything opened the FIFO to read (an open that would wait for a writer
// for ever) and lets it go on with bytes of its own, so a fault fails the test instead of
// hanging it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

enum class Hostile { Fifo, Device, Folder, LinkToFifo, LinkToDevice };

inline const char *hostileName(Hostile kind)
{
    switch (kind) {
    case Hostile::Fifo: return "a FIFO";
    case Hostile::Device: return "a device";
    case Hostile::Folder: return "a folder";
    case Hostile::LinkToFifo: return "a link to a FIFO";
    case Hostile::LinkToDevice: return "a link to a device";
    }
    return "?";
}

class HostileFile {
public:
    // Puts kind at name in folder; the FIFO or device a link points to lives in a folder of its own.
    HostileFile(const QString &folder, const QString &name, Hostile kind)
        : path_(QDir(folder).filePath(name)), kind_(kind)
    {
        const bool link = kind == Hostile::LinkToFifo || kind == Hostile::LinkToDevice;
        const QString target = link ? targets_.filePath(QStringLiteral("target")) : path_;
        if (kind == Hostile::Folder) {
            made_ = QDir().mkpath(path_);
            return;
        }
        if (kind == Hostile::Fifo || kind == Hostile::LinkToFifo)
            made_ = ::mkfifo(encoded(target).constData(), 0600) == 0;
        else
            made_ = makeDevice(target);
        if (made_ && link)
            made_ = ::symlink(encoded(deviceTarget_.isEmpty() ? target : deviceTarget_).constData(),
                              encoded(path_).constData()) == 0;
        if (made_ && (kind == Hostile::Fifo || kind == Hostile::LinkToFifo))
            watcher_ = std::thread([this, target] { watch(encoded(target)); });
    }
    ~HostileFile()
    {
        stop_ = true;
        if (watcher_.joinable())
            watcher_.join();
    }
    HostileFile(const HostileFile &) = delete;
    HostileFile &operator=(const HostileFile &) = delete;

    bool isMade() const { return made_; }
    QString path() const { return path_; }
    // Something opened the FIFO to read and waited there.
    bool fifoWaitedOn() const { return waitedOn_; }

    // Still what it was made: a link still a link to a node of the same kind, the node itself
    // neither replaced by a regular file nor written to.
    bool unchanged() const
    {
        struct stat own {};
        if (::lstat(encoded(path_).constData(), &own) != 0)
            return false;
        switch (kind_) {
        case Hostile::Fifo: return S_ISFIFO(own.st_mode);
        case Hostile::Device: return S_ISCHR(own.st_mode);
        case Hostile::Folder: return S_ISDIR(own.st_mode) && QDir(path_).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        case Hostile::LinkToFifo:
        case Hostile::LinkToDevice:
            break;
        }
        struct stat target {};
        if (!S_ISLNK(own.st_mode) || ::stat(encoded(path_).constData(), &target) != 0)
            return false;
        return kind_ == Hostile::LinkToFifo ? S_ISFIFO(target.st_mode) : S_ISCHR(target.st_mode);
    }

private:
    static QByteArray encoded(const QString &path) { return QFile::encodeName(path); }

    bool makeDevice(const QString &target)
    {
        if (::geteuid() == 0)
            return ::mknod(encoded(target).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
        if (kind_ == Hostile::LinkToDevice) {
            deviceTarget_ = QStringLiteral("/dev/null");
            return true;
        }
        // Only root makes a device node; a link to one stands in for it.
        kind_ = Hostile::LinkToDevice;
        return ::symlink("/dev/null", encoded(target).constData()) == 0;
    }

    // A writer's open that does not wait succeeds only while a reader has the FIFO open.
    void watch(const QByteArray &fifo)
    {
        while (!stop_) {
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                waitedOn_ = true;
                [[maybe_unused]] const ssize_t n = ::write(fd, "1,19200\r\n", 9);
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    QTemporaryDir targets_;
    QString path_;
    QString deviceTarget_;
    Hostile kind_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> waitedOn_{false};
    std::thread watcher_;
};

} // namespace testsupport
