// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of qt6400ctl: options in the usual --long form (--name VALUE or
// --name=VALUE), before or after the command words, and the checks of their values.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace ctl {

class Args {
public:
    // Splits arguments (argv[0] first) into words and options. False on an unknown option or
    // one whose value is missing; error() then says which.
    bool parse(const QStringList &arguments);

    const QStringList &words() const { return words_; }
    bool has(const QString &name) const { return options_.contains(name); }
    QString text(const QString &name, const QString &fallback = {}) const;
    // The options given that are not in allowed (the common ones are always allowed).
    QStringList unexpected(const QStringList &allowed) const;

    // A whole decimal number from lo to hi; fallback when the option is absent. nullopt, and
    // error() set, when it is given but is not such a number.
    std::optional<int> number(const QString &name, int lo, int hi, int fallback);
    // "1-10", "1,5,17", "1-3,8": every number from lo to hi, in the order given, each once.
    std::optional<QList<int>> numberList(const QString &name, int lo, int hi, const QList<int> &fallback);

    QString error() const { return error_; }
    void setError(const QString &error) { error_ = error; }

    static std::optional<int> wholeNumber(const QString &text, int lo, int hi);
    static std::optional<QList<int>> parseList(const QString &text, int lo, int hi);

    // The options every command takes.
    static const QStringList &commonOptions();

private:
    QStringList words_;
    QMap<QString, QString> options_;
    QString error_;
};

} // namespace ctl
