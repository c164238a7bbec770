// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400d: every module on every configured line read as a service, its readings published
// to an MQTT broker. Console only: Qt Core and the core library.
#include "config.h"
#include "english.h"
#include "foldercheck.h"
#include "linepoller.h"
#include "service.h"

#include "console/signalcatcher.h"

#include <QCoreApplication>

#include <clocale>
#include <cstdio>

namespace {

// Runs the service from start to exit: arguments, configuration and folders are checked in turn,
// and the first that fails ends the program with a message and an exit code. --help, --version and
// --check end early with 0, before anything is started. Otherwise the configuration moves into the
// service, signals are wired to it, and the event loop runs until the service says it has stopped.
// A stop request therefore goes from the signal catcher to the service and only then to the
// application.
constexpr int Usage = 64;      // EX_USAGE: also a bad configuration
constexpr int Failed = 1;
constexpr char DefaultConfig[] = "/etc/qt6400k/qt6400d.toml";

// Written by length and flushed at once, so the text is out before the program goes on or returns.
void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

const char HelpText[] =
    "usage: qt6400d [--config FILE] [--check]\n"
    "Reads every module on every line of FILE (default /etc/qt6400k/qt6400d.toml) and publishes\n"
    "its readings to the MQTT broker the file names. See qt6400d(1) and qt6400d.toml(5).\n"
    "  --config FILE   the configuration\n"
    "  --check         check the configuration, say what it holds and exit\n"
    "  --help          this text\n"
    "  --version       the version\n";

struct Options {
    QString config = QString::fromLatin1(DefaultConfig);
    bool check = false;
    bool help = false;
    bool version = false;
    QString error;
};

// Reads on past an error, so of several bad arguments the last is the one reported. A repeated
// --config also keeps the last file. Index 0 is the program's own name and is skipped.
Options parse(const QStringList &arguments)
{
    Options options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--check"))
            options.check = true;
        else if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            options.help = true;
        else if (a == QLatin1String("--version"))
            options.version = true;
        else if (a == QLatin1String("--config") && i + 1 < arguments.size())
            options.config = arguments[++i];
        else if (a.startsWith(QLatin1String("--config=")))
            options.config = a.mid(9);
        else
            options.error = a == QLatin1String("--config") ? QStringLiteral("--config needs a file")
                                                           : QStringLiteral("unknown argument %1").arg(a);
    }
    return options;
}

QString summary(const service::Config &config)
{
    int modules = 0;
    for (const service::LineConfig &line : config.lines)
        modules += int(line.modules.size());
    return QStringLiteral("%1: good: %2 lines, %3 modules, broker %4 as %5\n")
        .arg(config.file).arg(config.lines.size()).arg(modules).arg(config.mqtt.url, config.mqtt.clientId);
}

} // namespace

int main(int argc, char *argv[])
{
    // Comes before the setlocale call below: on Unix its constructor takes the locale from the
    // environment and would undo that setting.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qt6400d"));
    // The system's error texts (strerror) in English too, whatever the machine's language.
    std::setlocale(LC_MESSAGES, "C");
    service::EnglishTexts english;
    if (!english.install())
        service::say(QStringLiteral("the English texts are missing from this build; some messages may be Chinese"));
    const Options options = parse(app.arguments());
    // Tested before --help and --version, so a bad argument beside them still ends with 64.
    if (!options.error.isEmpty()) {
        service::say(options.error);
        print(stderr, QString::fromLatin1(HelpText));
        return Usage;
    }
    if (options.help) {
        print(stdout, QString::fromLatin1(HelpText));
        return 0;
    }
    if (options.version) {
        print(stdout, QStringLiteral("qt6400d %1\n").arg(QStringLiteral(QT6400K_VERSION)));
        return 0;
    }
    auto read = service::readConfig(options.config);
    if (const auto *error = std::get_if<service::ConfigError>(&read)) {
        service::say(error->text());
        return Usage;
    }
    // The error case has returned above, so the variant holds a Config here and std::get cannot
    // throw.
    service::Config config = std::get<service::Config>(std::move(read));
    if (const auto problem = service::checkFolders(config, options.check ? service::FolderCheck::Look
                                                                         : service::FolderCheck::Make)) {
        service::say(problem->text());
        return Usage;
    }
    if (options.check) {
        print(stdout, summary(config));
        return 0;
    }
    rtu::SignalCatcher catcher;
    if (!catcher.start(rtu::SignalCatcher::Program::Service)) {
        service::say(QStringLiteral("cannot catch signals"));
        return Failed;
    }
    service::Service service(std::move(config));
    QObject::connect(&catcher, &rtu::SignalCatcher::reopenAsked, &service, &service::Service::reopenLog);
    // Does not quit by itself: the event loop has to keep running until the service emits stopped,
    // which is what ends exec() below.
    QObject::connect(&catcher, &rtu::SignalCatcher::stopAsked, &service, [&service] {
        service::say(QStringLiteral("stopping"));
        service.stop();
    });
    QObject::connect(&service, &service::Service::stopped, &app, &QCoreApplication::quit);
    QString why;
    if (!service.start(&why)) {
        service::say(why);
        return Failed;
    }
    app.exec();
    service::say(QStringLiteral("stopped"));
    return 0;
}
