// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON writer, read back by Qt's own JSON reader: every kind of member, the escapes a
// text needs, and numbers written as their digits were given.
#include "formats/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Checks rtu::JsonObject from two sides: Qt's parser must read back what was put in, and the bytes
// must match a fixed text exactly. Member calls are chained on one object and bytes() ends the
// chain with the finished UTF-8 text. The text cases run from a data table, one member per object;
// the other tests cover mixed members and no members.
class TestJson : public QObject {
    Q_OBJECT
private slots:
    void textsReadBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("east");
        QTest::newRow("quote and backslash") << QStringLiteral("a \"b\" \\c");
        QTest::newRow("line ends and tab") << QStringLiteral("a\r\nb\tc");
        QTest::newRow("other control characters") << QString::fromUtf16(u"\u0001\u001f\u0008\u000c");
        QTest::newRow("beyond ASCII") << QStringLiteral("°C 通道 😀");
        QTest::newRow("empty") << QString();
    }
    void textsReadBack()
    {
        QFETCH(QString, text);
        const QByteArray bytes = rtu::JsonObject().text("key", text.toUtf8()).bytes();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        // On a parse error the bytes themselves are printed, as the parser's error alone would not
        // show the bad escape.
        QVERIFY2(error.error == QJsonParseError::NoError, bytes.constData());
        QCOMPARE(document.object().value(QStringLiteral("key")).toString(), text);
        // Nothing below 0x20 goes out raw.
        for (const char c : bytes)
            QVERIFY(quint8(c) >= 0x20);
    }

    void membersInOrder()
    {
        const rtu::JsonObject inner = rtu::JsonObject().number("n", -7).boolean("b", false);
        const QByteArray bytes = rtu::JsonObject()
                                     .text("time", "2026-12-31T10:15:02.123+08:00")
                                     .number("raw", 2500)
                                     .decimal("value", "25.00")
                                     .null("gone")
                                     .boolean("online", true)
                                     .object("line", inner)
                                     .texts("ids", {"a", "b\"c"})
                                     .texts("none", {})
                                     .bytes();
        // Compared as bytes, because parsing loses what is tested here: QJsonObject does not keep
        // the order of insertion, and 25.00 would come back as plain 25.
        QCOMPARE(bytes, QByteArray("{\"time\":\"2026-12-31T10:15:02.123+08:00\",\"raw\":2500,\"value\":25.00,"
                                   "\"gone\":null,\"online\":true,\"line\":{\"n\":-7,\"b\":false},"
                                   "\"ids\":[\"a\",\"b\\\"c\"],\"none\":[]}"));
        const QJsonObject read = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(read.value(QStringLiteral("value")).toDouble(), 25.0);
        // A missing member reads as undefined, for which isNull() is false, so this also proves
        // that the member was written.
        QVERIFY(read.value(QStringLiteral("gone")).isNull());
        QCOMPARE(read.value(QStringLiteral("line")).toObject().value(QStringLiteral("n")).toInt(), -7);
        QCOMPARE(read.value(QStringLiteral("ids")).toArray().at(1).toString(), QStringLiteral("b\"c"));
    }

    void emptyObject()
    {
        QCOMPARE(rtu::JsonObject().bytes(), QByteArray("{}"));
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
