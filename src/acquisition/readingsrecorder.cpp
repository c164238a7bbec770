// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/readingsrecorder.h"

#include "files/regularfile.h"
#include "files/savefile.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

namespace acquisition {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(ReadingsRecorder)
};

const QString SwitchFile = QStringLiteral("log.set");

QString ErrorTitle()
{
    return Text::tr("系统出错提示");
}

} // namespace

bool readLogSwitch(const QString &path, QString *refused)
{
    QFile file(path);
    if (!rtu::openToRead(file, refused))
        return false;
    const QByteArray content = file.read(16);
    return content == "1\r\n" || content == "1\n" || content == "1";
}

ReadingsRecorder::ReadingsRecorder(const kit::FormContext &ctx, ReadingsFeed &feed, QObject *parent)
    : QObject(parent), ctx_(ctx), writer_(ctx.files.logFolder())
{
    openUrl = [](const QUrl &folder) { return QDesktopServices::openUrl(folder); };
    showFailure = [this](const QString &text) { showFailureBox(text); };

    auto *menu = kit::control<QMenu>(ctx_.form, QStringLiteral("mnuTools"));
    logAction_ = menu->addAction(Text::tr("记录温度数据(&L)"));
    logAction_->setObjectName(QStringLiteral("actLogReadings"));
    logAction_->setCheckable(true);
    auto *folderAction = menu->addAction(Text::tr("打开记录文件夹"));
    folderAction->setObjectName(QStringLiteral("actOpenLogFolder"));

    QString refused;
    logging_ = readLogSwitch(ctx_.files.settingsPath(SwitchFile), &refused);
    if (!refused.isEmpty()) {
        const QString text = Text::tr("%1，未读取；温度数据记录保持关闭。").arg(refused);
        QTimer::singleShot(0, this, [this, text] { showFailure(text); });
    }
    logAction_->setChecked(logging_);
    connect(logAction_, &QAction::triggered, this, &ReadingsRecorder::setLogging);
    connect(folderAction, &QAction::triggered, this, &ReadingsRecorder::openLogFolder);
    connect(&feed, &ReadingsFeed::readingsTaken, this, &ReadingsRecorder::take);
}

ReadingsRecorder::~ReadingsRecorder()
{
    // The program is ending: the last readings still go into the log, and a failure now has
    // nobody left to tell.
    for (const TakenReadings &taken : std::as_const(pending_)) {
        if (!logging_ || !writer_.append(taken.readings, taken.time))
            break;
    }
}

QString ReadingsRecorder::logFolder() const
{
    return ctx_.files.logFolder();
}

void ReadingsRecorder::setLogging(bool on)
{
    if (!on) {
        // Readings taken while the log was on are still written: they came before the switch.
        writePending();
        writer_.close();
    }
    logging_ = on;
    logAction_->setChecked(on);
    QString why;
    if (!saveSwitch(on, why))
        ctx_.prompt->show(ErrorTitle(), Text::tr("记录开关无法保存：%1").arg(why),
                          kit::PromptIcon::Critical);
}

void ReadingsRecorder::openLogFolder()
{
    const QString folder = logFolder();
    if (!QDir().mkpath(folder) || !openUrl(QUrl::fromLocalFile(folder)))
        ctx_.prompt->show(ErrorTitle(), Text::tr("无法打开记录文件夹 %1")
                                          .arg(QDir::toNativeSeparators(folder)),
                          kit::PromptIcon::Critical);
}

// The rows are written after the window has shown the reply they came with, so the log never
// delays what the operator sees: the port's receive event for that reply is posted after the
// exchange closes, and an event of low priority is taken only after it.
void ReadingsRecorder::take(const TakenReadings &taken)
{
    if (!logging_)
        return;
    pending_.append(taken);
    if (pending_.size() == 1)
        QCoreApplication::postEvent(this, new QEvent(writeEvent()), Qt::LowEventPriority);
}

bool ReadingsRecorder::event(QEvent *event)
{
    if (event->type() != writeEvent())
        return QObject::event(event);
    writePending();
    return true;
}

QEvent::Type ReadingsRecorder::writeEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void ReadingsRecorder::writePending()
{
    const QList<TakenReadings> readings = std::exchange(pending_, {});
    for (const TakenReadings &taken : readings) {
        if (!logging_)
            return;
        if (!writer_.append(taken.readings, taken.time)) {
            stopAfterFailure(writer_.errorString());
            return;
        }
    }
}

// The log goes off at the first failure, so a loop that keeps failing says so once. The box
// comes after this reply has been dealt with, and waits for nobody.
void ReadingsRecorder::stopAfterFailure(const QString &why)
{
    logging_ = false;
    logAction_->setChecked(false);
    writer_.close();
    QString unsaved;
    saveSwitch(false, unsaved);
    const QString text = Text::tr("温度数据无法记录：%1。记录已关闭，采集照常进行。").arg(why);
    QTimer::singleShot(0, this, [this, text] { showFailure(text); });
}

void ReadingsRecorder::showFailureBox(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Critical, ErrorTitle(), text, QMessageBox::Ok, ctx_.form);
    box->setObjectName(QStringLiteral("msgLogFailed"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool ReadingsRecorder::saveSwitch(bool on, QString &why) const
{
    return rtu::saveWhole(ctx_.files.settingsPath(SwitchFile), on ? "1\r\n" : "0\r\n", &why);
}

} // namespace acquisition
