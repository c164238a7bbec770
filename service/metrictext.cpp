// SPDX-License-Identifier: GPL-3.0-or-later
#include "metrictext.h"

namespace service {

namespace {

// Inside a label's quotes: backslash, quote and line feed escaped.
void appendLabelValue(QByteArray &out, QByteArrayView value)
{
    // Goes byte by byte, which leaves UTF-8 intact: no byte of a multibyte character equals one of
    // the three escaped here.
    for (char c : value) {
        if (c == '\\' || c == '"')
            out.append('\\').append(c);
        else if (c == '\n')
            out.append("\\n");
        else
            out.append(c);
    }
}

} // namespace

void MetricText::family(QByteArrayView name, QByteArrayView type, QByteArrayView help)
{
    // help is written unescaped, so it must hold no line feed or backslash.
    text_.append("# HELP ").append(name).append(' ').append(help).append('\n');
    text_.append("# TYPE ").append(name).append(' ').append(type).append('\n');
}

void MetricText::sample(QByteArrayView name, std::initializer_list<Label> labels, QByteArrayView value)
{
    text_.append(name);
    if (labels.size() > 0) {
        // The brace opens the first label and a comma each later one:
        // name{line="l1",result="good"} 5. With no labels the braces are left out: name 5.
        char separator = '{';
        for (const Label &label : labels) {
            text_.append(separator).append(label.first).append("=\"");
            appendLabelValue(text_, label.second);
            text_.append('"');
            separator = ',';
        }
        text_.append('}');
    }
    text_.append(' ').append(value).append('\n');
}

void MetricText::sample(QByteArrayView name, std::initializer_list<Label> labels, qint64 value)
{
    sample(name, labels, QByteArray::number(value));
}

} // namespace service
