// SPDX-License-Identifier: GPL-3.0-or-later
// Box texts to request bytes: the three conversions the requests use, and what they refuse.
#include "numbers/boxnumber.h"

#include <QTest>

using namespace rtu;

// Runs box texts through floorNumber, roundHalfEven, floorByte, roundByte and hexByte and compares
// the optionals they return. An accepted text gives a value and a refused one gives std::nullopt,
// so a refusal cannot pass for a zero. Each _data slot fills the table that the slot of the same
// name then fetches row by row, and the two optional types are declared as metatypes so that table
// columns can hold them.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<quint8>)

class TestBoxNumber : public QObject {
    Q_OBJECT
private slots:
    void floorAndRound_data();
    void floorAndRound();
    void bytes_data();
    void bytes();
    void hex_data();
    void hex();
};

// QTest checks at run time that a streamed value has the type of its column, so a bare
// std::nullopt would not do here.
static const std::optional<qint64> refused = std::nullopt;

void TestBoxNumber::floorAndRound_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint64>>("floored");
    QTest::addColumn<std::optional<qint64>>("rounded");
    QTest::newRow("whole") << "4" << std::optional<qint64>(4) << std::optional<qint64>(4);
    QTest::newRow("2.7 drops to 2, rounds to 3") << "2.7" << std::optional<qint64>(2) << std::optional<qint64>(3);
    // A tie goes to the even neighbour: 2.5 gives 2 here and 3.5 gives 4 in the next row, where
    // rounding half up would give 3 and 4.
    QTest::newRow("2.5 rounds to even 2") << "2.5" << std::optional<qint64>(2) << std::optional<qint64>(2);
    QTest::newRow("3.5 rounds to even 4") << "3.5" << std::optional<qint64>(3) << std::optional<qint64>(4);
    // Floor goes towards minus infinity: cutting off the fraction would give 0, not -1.
    QTest::newRow("-0.5 drops to -1, rounds to 0") << "-0.5" << std::optional<qint64>(-1) << std::optional<qint64>(0);
    QTest::newRow("1.9") << "1.9" << std::optional<qint64>(1) << std::optional<qint64>(2);
    QTest::newRow("blanks around") << "  12 " << std::optional<qint64>(12) << std::optional<qint64>(12);
    QTest::newRow("leading point") << ".5" << std::optional<qint64>(0) << std::optional<qint64>(0);
    QTest::newRow("empty") << "" << refused << refused;
    QTest::newRow("letters") << "abc" << refused << refused;
    QTest::newRow("number then text") << "12abc" << refused << refused;
    // This and the next three texts are numbers to strtod, but the box conversions take plain
    // decimals only.
    QTest::newRow("exponent") << "1e3" << refused << refused;
    QTest::newRow("hex prefix") << "0x10" << refused << refused;
    QTest::newRow("inf") << "inf" << refused << refused;
    QTest::newRow("nan") << "nan" << refused << refused;
    QTest::newRow("two points") << "1.2.3" << refused << refused;
    // About 1e20, beyond the qint64 limit of about 9.2e18: refused, not wrapped or clamped.
    QTest::newRow("huge") << "99999999999999999999" << refused << refused;
}

void TestBoxNumber::floorAndRound()
{
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, floored);
    QFETCH(std::optional<qint64>, rounded);
    QCOMPARE(floorNumber(text), floored);
    QCOMPARE(roundHalfEven(text), rounded);
}

void TestBoxNumber::bytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<quint8>>("floored");
    QTest::addColumn<std::optional<quint8>>("rounded");
    const std::optional<quint8> none = std::nullopt;
    QTest::newRow("0") << "0" << std::optional<quint8>(0) << std::optional<quint8>(0);
    QTest::newRow("255") << "255" << std::optional<quint8>(255) << std::optional<quint8>(255);
    QTest::newRow("255.4") << "255.4" << std::optional<quint8>(255) << std::optional<quint8>(255);
    // The range applies to the converted number, not to the text: 255.6 floors to 255, which fits
    // a byte, but rounds to 256, which does not.
    QTest::newRow("255.6 rounds out of range") << "255.6" << std::optional<quint8>(255) << none;
    QTest::newRow("256") << "256" << none << none;
    QTest::newRow("-1") << "-1" << none << none;
    // The same at the lower end: the floor is -1 and refused, the rounded value is 0 and accepted.
    QTest::newRow("-0.4 drops below 0, rounds to 0") << "-0.4" << none << std::optional<quint8>(0);
    QTest::newRow("text") << "x" << none << none;
}

void TestBoxNumber::bytes()
{
    QFETCH(QString, text);
    QFETCH(std::optional<quint8>, floored);
    QFETCH(std::optional<quint8>, rounded);
    QCOMPARE(floorByte(text), floored);
    QCOMPARE(roundByte(text), rounded);
}

void TestBoxNumber::hex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<quint8>>("byte");
    const std::optional<quint8> none = std::nullopt;
    QTest::newRow("28") << "28" << std::optional<quint8>(0x28);
    QTest::newRow("lower case ff") << "ff" << std::optional<quint8>(0xFF);
    QTest::newRow("one digit") << "A" << std::optional<quint8>(0x0A);
    // The value sets the limit, not the digit count: 0FF passes with three digits, while 100 is
    // 256 and fails.
    QTest::newRow("leading zero 0FF") << "0FF" << std::optional<quint8>(0xFF);
    QTest::newRow("blanks") << " 7D " << std::optional<quint8>(0x7D);
    QTest::newRow("above FF") << "100" << none;
    QTest::newRow("empty") << "" << none;
    QTest::newRow("not hex") << "G1" << none;
    QTest::newRow("prefix") << "0x1F" << none;
    QTest::newRow("sign") << "-1" << none;
    // Only outer blanks are dropped, as in " 7D "; an inner one refuses the text.
    QTest::newRow("inner blank") << "1 2" << none;
}

void TestBoxNumber::hex()
{
    QFETCH(QString, text);
    QFETCH(std::optional<quint8>, byte);
    QCOMPARE(hexByte(text), byte);
}

QTEST_GUILESS_MAIN(TestBoxNumber)
#include "tst_boxnumber.moc"
