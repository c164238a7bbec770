// SPDX-License-Identifier: GPL-3.0-or-later
// ModSet.set: the reader of the start-up and the writer of the settings save.
#include "files/modulesettings.h"
#include "programdir.h"

#include <QTest>

using rtu::ModuleSettings;

namespace rtu {
// Compares field by field so that QCOMPARE can judge two ModuleSettings, bare or held in a
// std::optional. It sits in rtu because argument-dependent lookup searches the namespace of the
// type. A field added to the struct has to be added here too, or a difference in it passes
// unnoticed.
bool operator==(const ModuleSettings &a, const ModuleSettings &b)
{
    return a.ChannelCount == b.ChannelCount && a.DefaultAddress == b.DefaultAddress
        && a.MaxSensors == b.MaxSensors && a.ModuleCount == b.ModuleCount;
}
// Gives QtTest a text in the file's own field order for its failure reports. The returned
// character array is allocated by QTest::toString and belongs to the caller, so it must not point
// at a local buffer.
char *toString(const ModuleSettings &s)
{
    return QTest::toString(QStringLiteral("%1,%2,%3,%4").arg(s.ChannelCount).arg(s.DefaultAddress)
                               .arg(s.MaxSensors).arg(s.ModuleCount));
}
} // namespace rtu

// Lets the expected column carry an optional through QVariant, which addColumn and QFETCH rely on.
Q_DECLARE_METATYPE(std::optional<ModuleSettings>)

class TestModuleSettings : public QObject {
    Q_OBJECT
private slots:
    void reader_data();
    void reader();
    void writer_data();
    void writer();
    void fileRoundTrip();
    void missingOrUnwritableFile();
};

void TestModuleSettings::reader_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<std::optional<ModuleSettings>>("expected");
    using S = std::optional<ModuleSettings>;
    QTest::newRow("1,1,2,2") << QByteArray("1,1,2,2\r\n") << S({1, 1, 2, 2});
    QTest::newRow("10,250,100,2") << QByteArray("10,250,100,2\r\n") << S({10, 250, 100, 2});
    QTest::newRow("noLineEnd") << QByteArray("10,5,16,2") << S({10, 5, 16, 2});
    QTest::newRow("blanksAroundFields") << QByteArray(" 2 , 5 ,16 , 3 \n") << S({2, 5, 16, 3});
    QTest::newRow("negativeModuleCount") << QByteArray("1,1,2,-1\r\n") << S({1, 1, 2, -1});
    // Both ends of the signed 16-bit range are still accepted; the rows above16Bits and
    // below16Bits go one step beyond them, to 32768 and -32769, and expect no settings instead of
    // a wrapped number.
    QTest::newRow("signed16Limits") << QByteArray("32767,-32768,0,0\r\n") << S({32767, -32768, 0, 0});
    QTest::newRow("secondLineIgnored") << QByteArray("1,1,2,2\r\njunk\r\n") << S({1, 1, 2, 2});
    QTest::newRow("above16Bits") << QByteArray("32768,1,2,2\r\n") << S();
    QTest::newRow("below16Bits") << QByteArray("1,1,2,-32769\r\n") << S();
    QTest::newRow("threeFields") << QByteArray("1,1,2\r\n") << S();
    QTest::newRow("emptyField") << QByteArray("1,,2,2\r\n") << S();
    QTest::newRow("fraction") << QByteArray("1.5,1,2,2\r\n") << S();
    QTest::newRow("notANumber") << QByteArray("a,1,2,2\r\n") << S();
    QTest::newRow("emptyFile") << QByteArray() << S();
    // A blank first line is not skipped: the valid second line does not rescue the file.
    QTest::newRow("blankFirstLine") << QByteArray("\r\n1,1,2,2\r\n") << S();
}

void TestModuleSettings::reader()
{
    QFETCH(QByteArray, content);
    QFETCH(std::optional<ModuleSettings>, expected);
    QCOMPARE(rtu::parseModuleSettings(content), expected);
}

void TestModuleSettings::writer_data()
{
    QTest::addColumn<ModuleSettings>("settings");
    QTest::addColumn<QByteArray>("bytes");
    // The hex spells 1,1,2,2 followed by 0D 0A, which pins separators and line end byte for byte.
    QTest::newRow("nineBytes") << ModuleSettings{1, 1, 2, 2} << QByteArray::fromHex("312C312C322C320D0A");
    QTest::newRow("10,250,100,2") << ModuleSettings{10, 250, 100, 2} << QByteArray("10,250,100,2\r\n");
    QTest::newRow("negativeAndZero") << ModuleSettings{1, 1, 1, -1} << QByteArray("1,1,1,-1\r\n");
}

void TestModuleSettings::writer()
{
    QFETCH(ModuleSettings, settings);
    QFETCH(QByteArray, bytes);
    QCOMPARE(rtu::formatModuleSettings(settings), bytes);
}

void TestModuleSettings::fileRoundTrip()
{
    testsupport::ProgramDir dir;
    // Old content is put there first, so the later comparison shows that the write replaces it and
    // does not append.
    dir.write("ModSet.set", "1,1,2,2\r\n");
    QVERIFY(rtu::writeModuleSettings(dir.file("ModSet.set"), {10, 250, 100, 2}));
    QCOMPARE(dir.read("ModSet.set"), QByteArray("10,250,100,2\r\n"));
    QCOMPARE(rtu::readModuleSettings(dir.file("ModSet.set")), std::optional<ModuleSettings>({10, 250, 100, 2}));
}

void TestModuleSettings::missingOrUnwritableFile()
{
    testsupport::ProgramDir dir;
    QCOMPARE(rtu::readModuleSettings(dir.file("ModSet.set")), std::nullopt);
    // The path is now taken by a folder, so reading fails for another reason than a missing file,
    // and writing must report false.
    QVERIFY(dir.blockWith("ModSet.set"));
    QCOMPARE(rtu::readModuleSettings(dir.file("ModSet.set")), std::nullopt);
    QVERIFY(!rtu::writeModuleSettings(dir.file("ModSet.set"), {1, 1, 2, 2}));
}

QTEST_GUILESS_MAIN(TestModuleSettings)
#include "tst_modulesettings.moc"
