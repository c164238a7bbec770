// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way the programs write JSON: an object member by member, in the order given, with
// no blanks. Numbers go out as their text is given, so a temperature keeps its two decimals
// (25.00, where QJsonDocument writes 25). Keys and texts are UTF-8, escaped as JSON requires
// (quote, backslash, control characters).

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>

namespace rtu {

class JsonObject {
public:
    JsonObject &text(QByteArrayView key, QByteArrayView value);
    JsonObject &number(QByteArrayView key, qint64 value);
    // digits is a JSON number as it is to be written, such as -2.50.
    JsonObject &decimal(QByteArrayView key, QByteArrayView digits);
    JsonObject &boolean(QByteArrayView key, bool value);
    JsonObject &null(QByteArrayView key);
    JsonObject &object(QByteArrayView key, const JsonObject &value);
    JsonObject &texts(QByteArrayView key, const QByteArrayList &values);
    JsonObject &objects(QByteArrayView key, const QList<JsonObject> &values);

    // {"key":value,...}; {} with no member.
    QByteArray bytes() const;

private:
    // Opens the member: a comma or the brace, the key and the colon.
    JsonObject &key(QByteArrayView key);

    QByteArray written_; // the brace and the members so far
};

} // namespace rtu
