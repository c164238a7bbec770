// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading qt6400d.toml a table at a time: every key a table holds must be read through its
// Section, so those left over are unknown, and the first fault is thrown as a Refusal naming
// the line and the dotted key.

#include <QString>

#include <toml++/toml.h>

#include <vector>

namespace service {

// Thrown by the reader at the first fault; readConfig() turns it into its answer.
struct Refusal {
    int line;
    QString key;
    QString message;
};

inline int lineOf(const toml::node &node)
{
    return int(node.source().begin.line);
}

// One table of the file with the dotted name of its keys; every key it holds must be read
// through it, so those left over are unknown.
class Section {
public:
    Section(const toml::table &table, QString prefix) : table_(table), prefix_(std::move(prefix)) {}

    void allow(std::initializer_list<const char *> keys)
    {
        for (auto &&[key, node] : table_) {
            bool known = false;
            for (const char *k : keys)
                known = known || key.str() == k;
            if (!known)
                throw Refusal{int(key.source().begin.line), name(QString::fromStdString(std::string(key.str()))),
                              QStringLiteral("unknown key")};
        }
    }

    QString name(const QString &key) const { return prefix_.isEmpty() ? key : prefix_ + '.' + key; }
    int line() const { return lineOf(table_); }
    // Where key is in the file; the table's line when it is absent.
    int keyLine(const char *key) const
    {
        const toml::node *n = node(key);
        return n ? lineOf(*n) : line();
    }
    const toml::node *node(const char *key) const { return table_.get(key); }

    int number(const char *key, int lo, int hi, int fallback) const
    {
        const toml::node *n = node(key);
        if (!n)
            return fallback;
        const auto value = n->value_exact<int64_t>();
        if (!value)
            refuse(key, QStringLiteral("must be a whole number from %1 to %2").arg(lo).arg(hi));
        if (*value < lo || *value > hi)
            refuse(key, QStringLiteral("%1 is out of range: from %2 to %3").arg(*value).arg(lo).arg(hi));
        return int(*value);
    }

    QString text(const char *key, const QString &fallback = {}) const
    {
        const toml::node *n = node(key);
        if (!n)
            return fallback;
        const auto value = n->value_exact<std::string>();
        if (!value)
            refuse(key, QStringLiteral("must be a string"));
        return QString::fromStdString(*value);
    }

    bool flag(const char *key, bool fallback) const
    {
        const toml::node *n = node(key);
        if (!n)
            return fallback;
        const auto value = n->value_exact<bool>();
        if (!value)
            refuse(key, QStringLiteral("must be true or false"));
        return *value;
    }

    [[noreturn]] void refuse(const char *key, const QString &message) const
    {
        const toml::node *n = node(key);
        throw Refusal{n ? lineOf(*n) : line(), name(QString::fromLatin1(key)), message};
    }

private:
    const toml::table &table_;
    QString prefix_;
};

// The tables of an array of tables ([[line]]), or none when the key is absent.
inline std::vector<const toml::table *> tablesOf(const Section &section, const char *key)
{
    std::vector<const toml::table *> tables;
    const toml::node *n = section.node(key);
    if (!n)
        return tables;
    const toml::array *array = n->as_array();
    if (!array || !array->is_array_of_tables())
        section.refuse(key, QStringLiteral("must be tables: [[%1]]").arg(section.name(QString::fromLatin1(key))));
    for (const toml::node &element : *array)
        tables.push_back(element.as_table());
    return tables;
}

inline const toml::table &tableOf(const toml::table &root, const char *key, const toml::table &empty)
{
    const toml::node *n = root.get(key);
    if (!n)
        return empty;
    if (!n->is_table())
        throw Refusal{lineOf(*n), QString::fromLatin1(key), QStringLiteral("must be a table: [%1]").arg(key)};
    return *n->as_table();
}

} // namespace service
