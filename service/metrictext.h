// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Prometheus's text exposition format (version 0.0.4): each family's HELP and TYPE once, then
// its samples, which must follow one another.

#include <QByteArray>
#include <QByteArrayView>

#include <initializer_list>
#include <utility>

namespace service {

class MetricText {
public:
    using Label = std::pair<QByteArrayView, QByteArrayView>;

    // type: gauge or counter.
    void family(QByteArrayView name, QByteArrayView type, QByteArrayView help);
    // value as it is written: "25.25", "1", "1704300000.123".
    void sample(QByteArrayView name, std::initializer_list<Label> labels, QByteArrayView value);
    void sample(QByteArrayView name, std::initializer_list<Label> labels, qint64 value);

    const QByteArray &bytes() const { return text_; }
    void reserve(qsizetype size) { text_.reserve(size); }

private:
    QByteArray text_;
};

} // namespace service
