// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/json.h"

namespace rtu {

namespace {

// text in quotes, with the escapes JSON requires: quote, backslash and control characters.
void appendString(QByteArray &out, QByteArrayView text)
{
    out.append('"');
    for (const char c : text) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            // The bytes of a character beyond ASCII go out as they are.
            if (quint8(c) < 0x20)
                out.append("\\u00").append(QByteArray::number(c, 16).rightJustified(2, '0'));
            else
                out.append(c);
        }
    }
    out.append('"');
}

} // namespace

// written_ never holds the closing brace, so empty means that this is the first member. After "a"
// with 1 it holds {"a":1 and the next key starts with a comma. Repeated keys are not looked for
// and are written twice.
JsonObject &JsonObject::key(QByteArrayView key)
{
    written_.append(written_.isEmpty() ? '{' : ',');
    appendString(written_, key);
    written_.append(':');
    return *this;
}

JsonObject &JsonObject::text(QByteArrayView key, QByteArrayView value)
{
    // this-> is needed because the parameter key hides the method of that name.
    appendString(this->key(key).written_, value);
    return *this;
}

JsonObject &JsonObject::number(QByteArrayView key, qint64 value)
{
    this->key(key).written_.append(QByteArray::number(value));
    return *this;
}

JsonObject &JsonObject::decimal(QByteArrayView key, QByteArrayView digits)
{
    // digits goes out unquoted and unchecked, so the caller must pass a valid JSON number; an
    // empty one would leave the member without a value.
    this->key(key).written_.append(digits);
    return *this;
}

JsonObject &JsonObject::boolean(QByteArrayView key, bool value)
{
    this->key(key).written_.append(value ? "true" : "false");
    return *this;
}

JsonObject &JsonObject::null(QByteArrayView key)
{
    this->key(key).written_.append("null");
    return *this;
}

JsonObject &JsonObject::object(QByteArrayView key, const JsonObject &value)
{
    // bytes() gives the nested object as it is now, closing brace included. Members added to value
    // later do not appear here.
    this->key(key).written_.append(value.bytes());
    return *this;
}

JsonObject &JsonObject::texts(QByteArrayView key, const QByteArrayList &values)
{
    // The brackets are written outside the loop, so an empty list gives [].
    this->key(key).written_.append('[');
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            written_.append(',');
        appendString(written_, values[i]);
    }
    written_.append(']');
    return *this;
}

JsonObject &JsonObject::objects(QByteArrayView key, const QList<JsonObject> &values)
{
    this->key(key).written_.append('[');
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            written_.append(',');
        // An object without members still takes its place in the array, as {}.
        written_.append(values[i].bytes());
    }
    written_.append(']');
    return *this;
}

QByteArray JsonObject::bytes() const
{
    // The brace is added to a copy, so more members can follow after a call to bytes().
    return written_.isEmpty() ? QByteArray("{}") : written_ + '}';
}

} // namespace rtu
