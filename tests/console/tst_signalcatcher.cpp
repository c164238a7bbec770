// SPDX-License-Identifier: GPL-3.0-or-later
// The console programs' signals, raised in this very process: each reaches the event loop as
// the request it stands for, the tool and the service differ only where they mean to (SIGHUP,
// a closed pipe), and what the signals did before comes back when the catcher goes.
#include "console/signalcatcher.h"

#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <unistd.h>

using rtu::SignalCatcher;

Q_DECLARE_METATYPE(rtu::SignalCatcher::Program)

namespace {

struct sigaction dispositionOf(int number)
{
    struct sigaction now {};
    sigaction(number, nullptr, &now);
    return now;
}

using Handler = void (*)(int);

Handler handlerOf(int number)
{
    return dispositionOf(number).sa_handler;
}

void handlerBefore(int) {}

} // namespace

class TestSignalCatcher : public QObject {
    Q_OBJECT
private slots:
    void signalReachesTheLoop_data()
    {
        QTest::addColumn<SignalCatcher::Program>("program");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("stop"); // else a reopen
        QTest::newRow("tool SIGINT") << SignalCatcher::Program::Tool << SIGINT << true;
        QTest::newRow("tool SIGTERM") << SignalCatcher::Program::Tool << SIGTERM << true;
        QTest::newRow("service SIGTERM") << SignalCatcher::Program::Service << SIGTERM << true;
        QTest::newRow("service SIGINT") << SignalCatcher::Program::Service << SIGINT << true;
        QTest::newRow("service SIGHUP") << SignalCatcher::Program::Service << SIGHUP << false;
    }
    void signalReachesTheLoop()
    {
        QFETCH(SignalCatcher::Program, program);
        QFETCH(int, number);
        QFETCH(bool, stop);
        SignalCatcher catcher;
        QSignalSpy stops(&catcher, &SignalCatcher::stopAsked);
        QSignalSpy reopens(&catcher, &SignalCatcher::reopenAsked);
        QVERIFY(catcher.start(program));
        // Interrupted system calls go on, in both programs.
        QVERIFY(dispositionOf(number).sa_flags & SA_RESTART);
        QVERIFY(::raise(number) == 0);
        QVERIFY(::raise(number) == 0);
        QSignalSpy &expected = stop ? stops : reopens;
        QTRY_COMPARE(expected.size(), 2);
        QCOMPARE((stop ? reopens : stops).size(), 0);
        QCOMPARE(catcher.stopSignal(), stop ? number : 0);
    }

    // The tool leaves SIGHUP and SIGPIPE as they are (by default a closed pipe ends it, as it
    // ends any filter); the service only sees the write fail.
    void closedPipe()
    {
        {
            const Handler hangUp = handlerOf(SIGHUP);
            const Handler pipe = handlerOf(SIGPIPE);
            SignalCatcher tool;
            QVERIFY(tool.start(SignalCatcher::Program::Tool));
            QVERIFY(handlerOf(SIGHUP) == hangUp);
            QVERIFY(handlerOf(SIGPIPE) == pipe);
        }
        // By default the write below would end this test program.
        const Handler pipe = std::signal(SIGPIPE, SIG_DFL);
        {
            SignalCatcher service;
            QVERIFY(service.start(SignalCatcher::Program::Service));
            int ends[2];
            QCOMPARE(::pipe(ends), 0);
            ::close(ends[0]);
            const char byte = 0;
            QCOMPARE(::write(ends[1], &byte, 1), ssize_t(-1));
            QCOMPARE(errno, EPIPE);
            ::close(ends[1]);
        }
        std::signal(SIGPIPE, pipe);
    }

    // One catcher a process; when it goes the signals do what they did before.
    void oneAtATime()
    {
        const Handler hangUp = std::signal(SIGHUP, handlerBefore);
        const Handler terminate = handlerOf(SIGTERM);
        const Handler pipe = handlerOf(SIGPIPE);
        {
            SignalCatcher first;
            QVERIFY(first.start(SignalCatcher::Program::Service));
            SignalCatcher second;
            QVERIFY(!second.start(SignalCatcher::Program::Tool));
            QVERIFY(!first.start(SignalCatcher::Program::Tool));
        }
        QVERIFY(handlerOf(SIGHUP) == handlerBefore);
        QVERIFY(handlerOf(SIGTERM) == terminate);
        QVERIFY(handlerOf(SIGPIPE) == pipe);
        std::signal(SIGHUP, hangUp);
        SignalCatcher again;
        QVERIFY(again.start(SignalCatcher::Program::Tool));
        QCOMPARE(again.stopSignal(), 0);
        // No stop came: it returns.
        again.endByStopSignal();
    }
};

QTEST_GUILESS_MAIN(TestSignalCatcher)
#include "tst_signalcatcher.moc"
