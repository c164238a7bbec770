// SPDX-License-Identifier: GPL-3.0-or-later
// The floors of src/: the link includes nothing of ours above it, the window kit only the link,
// and no feature the application. Each offence is named by file, line and header.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Which of our folders a folder of src/ may include besides itself; empty: any but forbidden.
struct Floor {
    QString folder;
    QStringList allowed;   // when not empty, the only other folders it may include
    QStringList forbidden; // folders it may never include
};

const QList<Floor> Floors = {
    {QStringLiteral("link"), {QStringLiteral("link")}, {}},
    {QStringLiteral("kit"), {QStringLiteral("kit"), QStringLiteral("link")}, {}},
    {QStringLiteral("acquisition"), {}, {QStringLiteral("app")}},
    {QStringLiteral("serials"), {}, {QStringLiteral("app")}},
    {QStringLiteral("address"), {}, {QStringLiteral("app")}},
};

bool breaks(const Floor &floor, const QString &folder)
{
    if (floor.forbidden.contains(folder))
        return true;
    return !floor.allowed.isEmpty() && !floor.allowed.contains(folder);
}

// "file:line: includes header" for every include of one of our folders that its floor does not
// allow. A header without a folder ("x.h" beside the file) or outside src/ (Qt, the system)
// is not one of ours.
QStringList offences(const QString &src)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*[<\"]([^\">]+)[\">]"));
    const QStringList ours = QDir(src).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList found;
    for (const Floor &floor : Floors) {
        QDirIterator files(QDir(src).filePath(floor.folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                found << QStringLiteral("%1: cannot be read").arg(path);
                continue;
            }
            int number = 0;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine());
                ++number;
                const QString header = include.match(line).captured(1);
                const QString folder = header.section(QLatin1Char('/'), 0, 0);
                if (header.contains(QLatin1Char('/')) && ours.contains(folder) && breaks(floor, folder))
                    found << QStringLiteral("%1:%2: includes %3")
                                 .arg(QDir(src).relativeFilePath(path)).arg(number).arg(header);
            }
        }
    }
    return found;
}

} // namespace

class TestIncludeRule : public QObject {
    Q_OBJECT
private slots:
    void sourcesKeepTheFloors()
    {
        const QStringList found = offences(QStringLiteral(QT6400_SOURCE_DIR "/src"));
        QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
    }

    // The check itself, on a tree of its own: each offence is found and named.
    void offenceNamed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected"); // empty: allowed
        const QByteArray head = "#pragma once\n#include <QObject>\n";
        QTest::newRow("link-includes-kit") << "link/a.h" << head + "#include \"kit/prompt.h\"\n"
                                           << "link/a.h:3: includes kit/prompt.h";
        QTest::newRow("link-includes-feature") << "link/a.cpp" << head + "  #  include <serials/x.h>\n"
                                               << "link/a.cpp:3: includes serials/x.h";
        QTest::newRow("kit-includes-app") << "kit/a.cpp" << head + "#include \"link/road.h\"\n#include \"app/texts.h\"\n"
                                          << "kit/a.cpp:4: includes app/texts.h";
        QTest::newRow("kit-includes-feature") << "kit/a.h" << QByteArray("#include \"address/x.h\"\n")
                                              << "kit/a.h:1: includes address/x.h";
        QTest::newRow("feature-includes-app") << "serials/deep/a.cpp" << head + "#include \"app/mainwindow.h\"\n"
                                              << "serials/deep/a.cpp:3: includes app/mainwindow.h";
        QTest::newRow("feature-includes-link-kit-own") << "address/a.cpp"
                                                       << QByteArray("#include \"link/road.h\"\n#include \"kit/boxes.h\"\n"
                                                          "#include \"address/x.h\"\n#include \"beside.h\"\n")
                                                       << "";
        QTest::newRow("link-includes-itself-and-qt") << "link/a.cpp"
                                                     << QByteArray("#include \"link/road.h\"\n#include <QtCore/QString>\n"
                                                        "#include \"beside.h\"\n")
                                                     << "";
    }
    void offenceNamed()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QTemporaryDir src;
        QVERIFY(src.isValid());
        for (const char *folder : {"link", "kit", "acquisition", "serials", "address", "app"})
            QVERIFY(QDir(src.path()).mkpath(QString::fromLatin1(folder)));
        const QString path = src.filePath(file);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(content), content.size());
        out.close();
        QCOMPARE(offences(src.path()), expected.isEmpty() ? QStringList() : QStringList{expected});
    }
};

QTEST_GUILESS_MAIN(TestIncludeRule)
#include "tst_includerule.moc"
