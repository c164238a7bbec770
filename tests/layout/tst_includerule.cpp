// SPDX-License-Identifier: GPL-3.0-or-later
// The floors of src/, from the ground up: the ground floor split by job (numbers and the
// module's frames; the files; the transports; the exchange engine; the window's serial
// component); the window kit; the features; the tool windows above the features they use; the
// application on top. A folder may include its own
// headers and those of lower floors, never a folder of its own floor or above, so features stay
// apart from each other and nothing includes the application. A folder of src/ without a floor
// is an offence too, so a new folder is placed before it grows. Each offence is named by file,
// line and header.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads the #include lines of the source tree and reports those that cross a floor. For src/,
// offences takes each folder, offencesIn reads its files and breaks compares two numbers from this
// table. For the programs, programOffences follows each header through our own headers with
// leadsTo and includesOf until windowPart recognises a part of the window or of Qt's GUI. Both
// give one text per offence and an empty list when there is none. The tests run them on the real
// tree and on small temporary trees with known results.
const QHash<QString, int> Floors = {
    {QStringLiteral("numbers"), 1},
    {QStringLiteral("formats"), 1},
    {QStringLiteral("console"), 1},
    {QStringLiteral("modbus"), 1},
    {QStringLiteral("files"), 2},
    {QStringLiteral("wire"), 3},
    {QStringLiteral("exchange"), 4},
    {QStringLiteral("mscomm"), 5},
    {QStringLiteral("kit"), 6},
    {QStringLiteral("acquisition"), 7},
    {QStringLiteral("serials"), 7},
    {QStringLiteral("address"), 7},
    {QStringLiteral("accounts"), 7},
    {QStringLiteral("monitor"), 8},
    {QStringLiteral("trend"), 8},
    {QStringLiteral("ports"), 8},
    {QStringLiteral("app"), 9},
};

// Equal floors break the rule too, and only a folder's own headers are exempt. From kit (6) to
// mscomm (5) is allowed as 5 is less than 6, while serials (7) to address (7) is an offence. A
// target missing from the table counts as 0 and passes here, since offences reports such a folder
// by itself.
bool breaks(const QString &from, const QString &to)
{
    return from != to && Floors.value(to) >= Floors.value(from);
}

// Checks one folder of src/ against its floor. ours holds the folder names found in src/, which is
// how a header such as QtCore/QString is told apart from one of ours.
QStringList offencesIn(const QString &src, const QString &folder, const QStringList &ours)
{
    // Allows spaces around the # and both kinds of quotes, and captures the path between them: "
    // #  include <serials/x.h>" gives serials/x.h. The anchor at the line's start leaves out an
    // include that follows //.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*[<\"]([^\">]+)[\">]"));
    QStringList found;
    QDirIterator files(QDir(src).filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        // Reported as an offence, so that a file that was not checked cannot pass for a good one.
        if (!file.open(QIODevice::ReadOnly)) {
            found << QStringLiteral("%1: cannot be read").arg(path);
            continue;
        }
        int number = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            // Counted before the line is judged, so the first line is 1, as editors show it.
            ++number;
            // On a line that is no include the capture is empty, and the test for a slash below
            // drops it.
            const QString header = include.match(line).captured(1);
            const QString to = header.section(QLatin1Char('/'), 0, 0);
            // The slash has to be tested too: section() returns the whole name when there is none,
            // and a plain header named like one of our folders would be taken for that folder.
            if (header.contains(QLatin1Char('/')) && ours.contains(to) && breaks(folder, to))
                found << QStringLiteral("%1:%2: includes %3")
                             .arg(QDir(src).relativeFilePath(path)).arg(number).arg(header);
        }
    }
    return found;
}

// "file:line: includes header" for every include of one of our folders that its floor does not
// allow. A header without a folder ("x.h" beside the file) or outside src/ (Qt, the system)
// is not one of ours.
QStringList offences(const QString &src)
{
    // Read from the disk and not from the table, so a new folder is noticed. A table entry without
    // a folder does no harm.
    const QStringList ours = QDir(src).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList found;
    for (const QString &folder : ours) {
        // A folder without a floor gives this one line and its files are not read, because there
        // is no number to compare with.
        if (!Floors.contains(folder))
            found << QStringLiteral("%1: has no floor").arg(folder);
        else
            found << offencesIn(src, folder, ours);
    }
    return found;
}


// The programs beside the window (qt6400ctl, qt6400d, the simulator) stand on the ground floor
// and the features' plain code: never on the window's serial component, the window kit, a
// window or Qt's widgets and GUI, not even through a header of ours they include.
const QStringList ProgramFolders = {QStringLiteral("cli"), QStringLiteral("service"), QStringLiteral("sim")};
// A separate list from Floors: a new folder of src/ that belongs to the window has to be entered
// in both. Folders left out, such as acquisition or accounts, may stand under a program.
const QStringList WindowOnly = {QStringLiteral("mscomm"), QStringLiteral("kit"), QStringLiteral("monitor"),
                                QStringLiteral("trend"), QStringLiteral("ports"), QStringLiteral("app")};

// Returns one entry for each line, empty where the line is no include. programOffences takes the
// index plus one as the line number, so the empty entries must not be filtered out.
QStringList includesOf(const QString &path)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*[<\"]([^\">]+)[\">]"));
    QStringList found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    while (!file.atEnd())
        found << include.match(QString::fromUtf8(file.readLine())).captured(1);
    return found;
}

// Why header may not stand under a program; empty when it may.
QString windowPart(const QString &header, const QString &qtHeaders)
{
    const QString folder = header.section(QLatin1Char('/'), 0, 0);
    // The header itself is returned, so that the report can name what was reached.
    if (header.contains(QLatin1Char('/')) && WindowOnly.contains(folder))
        return header;
    // Catches <QtWidgets/QLabel> and also the bare module header <QtWidgets>, for which section()
    // gives the whole name.
    if (folder == QLatin1String("QtWidgets") || folder == QLatin1String("QtGui"))
        return header;
    // A bare <QLabel> does not tell its module, so it is looked up in the installed Qt headers:
    // QtWidgets/QLabel exists and is refused, while QObject lies in QtCore and passes.
    const QDir qt(qtHeaders);
    if (!header.contains(QLatin1Char('/'))
        && (qt.exists(QStringLiteral("QtWidgets/") + header) || qt.exists(QStringLiteral("QtGui/") + header)))
        return header;
    return {};
}

// The first window part that header leads to, through the headers of ours it includes.
QString leadsTo(const QString &src, const QString &besideDir, const QString &header, const QString &qtHeaders,
                QSet<QString> &seen)
{
    // Tested before the file is looked for, so a window header is recognised by its path alone,
    // whether or not it can be found on the disk.
    if (const QString part = windowPart(header, qtHeaders); !part.isEmpty())
        return part;
    // Tries the path from src/ first and then beside the including file. "wire/link.h" is found
    // the first way, a plain "x.h" next to its includer the second.
    const QString path = QFileInfo::exists(QDir(src).filePath(header)) ? QDir(src).filePath(header)
                                                                       : QDir(besideDir).filePath(header);
    // System and Qt headers end here, as neither place holds them. So do the empty entries of
    // includesOf: an empty name resolves to the src folder, which is no file.
    if (!QFileInfo(path).isFile() || seen.contains(path))
        return {};
    // Marked before going deeper, so that headers including each other end the search instead of
    // recursing for ever.
    seen.insert(path);
    for (const QString &next : includesOf(path)) {
        // The folder of the header just read becomes the new place for headers without a folder.
        // The search goes depth first and stops at the first window part found.
        if (const QString part = leadsTo(src, QFileInfo(path).path(), next, qtHeaders, seen); !part.isEmpty())
            return part;
    }
    return {};
}

// "file:line: includes header (window part)" for every include of a program's file that
// leads to a window part.
QStringList programOffences(const QString &root, const QString &qtHeaders)
{
    const QString src = QDir(root).filePath(QStringLiteral("src"));
    QStringList found;
    for (const QString &folder : ProgramFolders) {
        // A program folder that does not exist yields no files, so a test tree needs only the
        // folder it is about.
        QDirIterator files(QDir(root).filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QStringList headers = includesOf(path);
            for (int i = 0; i < headers.size(); ++i) {
                // Skipping keeps i in step with the lines of the file.
                if (headers[i].isEmpty())
                    continue;
                // A new set for each include. If it were shared, a second include leading through
                // the same header would find it already seen and go unreported.
                QSet<QString> seen;
                const QString part = leadsTo(src, QFileInfo(path).path(), headers[i], qtHeaders, seen);
                // The report names the include in the program's file, where the change has to be
                // made, and then the window part it leads to, which may lie several headers
                // further on.
                if (!part.isEmpty())
                    found << QStringLiteral("%1:%2: includes %3 (%4)")
                                 .arg(QDir(root).relativeFilePath(path)).arg(i + 1).arg(headers[i], part);
            }
        }
    }
    return found;
}


} // namespace

class TestIncludeRule : public QObject {
    Q_OBJECT
    static QString qtHeaders() { return QLibraryInfo::path(QLibraryInfo::HeadersPath); }
private slots:
    void sourcesKeepTheFloors()
    {
        // The source folder is a string literal set by the build, so it joins with "/src" at
        // compile time.
        const QStringList found = offences(QStringLiteral(QT6400_SOURCE_DIR "/src"));
        QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
    }

    void programsStandBesideTheWindow()
    {
        // Takes the root and not src/, because the programs' folders lie beside src/.
        const QStringList found = programOffences(QStringLiteral(QT6400_SOURCE_DIR), qtHeaders());
        QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
    }

    void programOffenceNamed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected"); // empty: allowed
        QTest::newRow("service-includes-serial-component") << "service/a.cpp" << QByteArray("#include \"mscomm/serialcomm.h\"\n")
                                                           << "service/a.cpp:1: includes mscomm/serialcomm.h (mscomm/serialcomm.h)";
        QTest::newRow("cli-includes-widget") << "cli/a.h" << QByteArray("#pragma once\n#include <QLabel>\n")
                                             << "cli/a.h:2: includes QLabel (QLabel)";
        // Only the step through src/wire/x.h, which includes QWidget, reveals this one: the line
        // in sim/a.cpp looks harmless.
        QTest::newRow("sim-through-a-header") << "sim/a.cpp" << QByteArray("#include \"wire/x.h\"\n")
                                              << "sim/a.cpp:1: includes wire/x.h (QWidget)";
        // Followed from exchanger.h to wire/link.h to QObject, none of which is a window part, so
        // nothing is reported.
        QTest::newRow("cli-includes-engine-and-core") << "cli/a.cpp"
                                                      << QByteArray("#include \"exchange/exchanger.h\"\n#include <QObject>\n")
                                                      << "";
    }
    void programOffenceNamed()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Makes the parent folders and writes one file. The file is closed when the lambda ends,
        // so its bytes are on the disk before the tree is read. A failed check leaves only the
        // lambda, though the test still counts as failed.
        const auto put = [&root](const QString &name, const QByteArray &bytes) {
            const QString path = root.filePath(name);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(bytes), bytes.size());
        };
        // These three headers are in the tree for each row. They lie in src/, so they matter only
        // when the row's file leads to them.
        put(QStringLiteral("src/wire/x.h"), "#pragma once\n#include <QWidget>\n");
        put(QStringLiteral("src/exchange/exchanger.h"), "#pragma once\n#include \"wire/link.h\"\n");
        put(QStringLiteral("src/wire/link.h"), "#pragma once\n#include <QObject>\n");
        put(file, content);
        // Compares the whole list, so an extra offence fails as much as a missing one.
        QCOMPARE(programOffences(root.path(), qtHeaders()), expected.isEmpty() ? QStringList() : QStringList{expected});
    }

    // The check itself, on a tree of its own: each offence is found and named.
    void offenceNamed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected"); // empty: allowed
        const QByteArray head = "#pragma once\n#include <QObject>\n";
        QTest::newRow("mscomm-includes-kit") << "mscomm/a.h" << head + "#include \"kit/prompt.h\"\n"
                                             << "mscomm/a.h:3: includes kit/prompt.h";
        // Odd spacing and angle brackets must not hide an include of ours.
        QTest::newRow("wire-includes-feature") << "wire/a.cpp" << head + "  #  include <serials/x.h>\n"
                                               << "wire/a.cpp:3: includes serials/x.h";
        QTest::newRow("wire-includes-serial-component") << "wire/a.cpp" << head + "#include \"mscomm/serialcomm.h\"\n"
                                                        << "wire/a.cpp:3: includes mscomm/serialcomm.h";
        QTest::newRow("engine-includes-serial-component") << "exchange/a.cpp" << head + "#include \"mscomm/road.h\"\n"
                                                          << "exchange/a.cpp:3: includes mscomm/road.h";
        QTest::newRow("frames-include-transports") << "modbus/a.cpp" << head + "#include \"wire/link.h\"\n"
                                                   << "modbus/a.cpp:3: includes wire/link.h";
        // Both folders are on floor 1, and 1 against 1 is an offence: even the lowest folders stay
        // apart.
        QTest::newRow("frames-include-numbers") << "modbus/a.h" << head + "#include \"numbers/numbertext.h\"\n"
                                                << "modbus/a.h:3: includes numbers/numbertext.h";
        QTest::newRow("transports-include-frames-and-files") << "wire/a.cpp"
                                                            << QByteArray("#include \"modbus/framecodec.h\"\n#include \"files/savefile.h\"\n")
                                                            << "";
        QTest::newRow("kit-includes-app") << "kit/a.cpp" << head + "#include \"mscomm/road.h\"\n#include \"app/texts.h\"\n"
                                          << "kit/a.cpp:4: includes app/texts.h";
        QTest::newRow("kit-includes-feature") << "kit/a.h" << QByteArray("#include \"address/x.h\"\n")
                                              << "kit/a.h:1: includes address/x.h";
        // The file lies in a subfolder and is judged by the floor of serials, while the report
        // keeps the full path.
        QTest::newRow("feature-includes-app") << "serials/deep/a.cpp" << head + "#include \"app/mainwindow.h\"\n"
                                              << "serials/deep/a.cpp:3: includes app/mainwindow.h";
        // Covers two lower floors, the folder's own header and a header without a folder, all of
        // them allowed.
        QTest::newRow("feature-includes-ground-kit-own") << "address/a.cpp"
                                                       << QByteArray("#include \"mscomm/road.h\"\n#include \"kit/boxes.h\"\n"
                                                          "#include \"address/x.h\"\n#include \"beside.h\"\n")
                                                       << "";
        QTest::newRow("feature-includes-feature") << "accounts/a.cpp" << head + "#include \"serials/x.h\"\n"
                                                  << "accounts/a.cpp:3: includes serials/x.h";
        QTest::newRow("feature-includes-tool-window") << "acquisition/a.h" << head + "#include \"trend/x.h\"\n"
                                                      << "acquisition/a.h:3: includes trend/x.h";
        // Two tool windows share floor 8 and may not include each other.
        QTest::newRow("tool-window-includes-tool-window") << "monitor/a.cpp" << head + "#include \"ports/x.h\"\n"
                                                          << "monitor/a.cpp:3: includes ports/x.h";
        QTest::newRow("tool-window-includes-app") << "trend/a.cpp" << head + "#include \"app/mainwindow.h\"\n"
                                                  << "trend/a.cpp:3: includes app/mainwindow.h";
        QTest::newRow("tool-window-includes-features") << "ports/a.cpp"
                                                       << QByteArray("#include \"acquisition/x.h\"\n#include \"kit/boxes.h\"\n"
                                                          "#include \"mscomm/road.h\"\n#include \"ports/y.h\"\n")
                                                       << "";
        QTest::newRow("app-includes-all-below") << "app/a.cpp"
                                                << QByteArray("#include \"monitor/x.h\"\n#include \"accounts/y.h\"\n")
                                                << "";
        // Only the missing floor is reported, not the include of mscomm/road.h, because the file
        // is not read.
        QTest::newRow("folder-without-floor") << "service/a.cpp" << QByteArray("#include \"mscomm/road.h\"\n")
                                              << "service: has no floor";
        // QtCore has a slash but is no folder of this src/, so it passes as foreign.
        QTest::newRow("wire-includes-itself-and-qt") << "wire/a.cpp"
                                                     << QByteArray("#include \"wire/link.h\"\n#include <QtCore/QString>\n"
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
        // The folders have to exist because offences takes its list from the disk: an include of a
        // folder that is not there would pass as foreign. The included headers themselves need not
        // exist, since this check does not open them.
        for (const char *folder : {"numbers", "modbus", "files", "wire", "exchange", "mscomm", "kit", "acquisition", "serials", "address", "accounts", "monitor",
                                    "trend", "ports", "app"})
            QVERIFY(QDir(src.path()).mkpath(QString::fromLatin1(folder)));
        const QString path = src.filePath(file);
        // Needed for rows whose folder is not in the list above, such as serials/deep and service.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(content), content.size());
        // QFile buffers its writes. Without closing here, offences could read an empty file while
        // out is still open.
        out.close();
        QCOMPARE(offences(src.path()), expected.isEmpty() ? QStringList() : QStringList{expected});
    }
};

// The checks work on files and text alone, so no GUI application is started.
QTEST_GUILESS_MAIN(TestIncludeRule)
#include "tst_includerule.moc"
