// SPDX-License-Identifier: GPL-3.0-or-later
#include "args.h"

#include "numbers/numbertext.h"

#include <QSet>

namespace ctl {

namespace {

// One known option: its long name without the dashes, and whether it needs a value. parse()
// refuses a missing value when takesValue is true, and a supplied one when it is false.
struct OptionSpec {
    const char *name;
    bool takesValue;
};

// Every option of every command; which command takes which is checked after parsing.
constexpr OptionSpec Specs[] = {
    {"port", true},     {"baud", true},     {"address", true},  {"timeout", true},
    {"retries", true},  {"settings", true}, {"verbose", false}, {"help", false},
    {"version", false}, {"format", true},   {"channel", true},  {"channels", true},
    {"start", true},    {"count", true},    {"function", true}, {"watch", true},
    {"save", true},     {"position", true}, {"rom", true},      {"file", true},
    {"addresses", true}, {"bauds", true},
};

// Matches the whole name, case included, so a shortened form such as "chan" is unknown. The
// pointer leads into the static table and stays valid; nullptr means no such option.
const OptionSpec *specOf(const QString &name)
{
    for (const OptionSpec &spec : Specs) {
        if (name == QLatin1String(spec.name))
            return &spec;
    }
    return nullptr;
}

} // namespace

const QStringList &Args::commonOptions()
{
    static const QStringList common = {
        QStringLiteral("port"),     QStringLiteral("baud"),    QStringLiteral("address"),
        QStringLiteral("timeout"),  QStringLiteral("retries"), QStringLiteral("settings"),
        QStringLiteral("verbose"),  QStringLiteral("help"),    QStringLiteral("version"),
    };
    return common;
}

// Walks the arguments once, starting at 1 to skip the program name. It stops at the first error,
// leaving in words_ and options_ what was read up to there.
bool Args::parse(const QStringList &arguments)
{
    bool optionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments[i];
        // A lone "-" counts as a word, and so does anything after "--". Before that, a leading
        // dash makes an option, so "-5" is refused as unknown.
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            words_.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name;
        std::optional<QString> value;
        if (arg == QLatin1String("-v")) {
            name = QStringLiteral("verbose");
        } else if (arg == QLatin1String("-h")) {
            name = QStringLiteral("help");
        } else if (arg.startsWith(QLatin1String("--"))) {
            name = arg.mid(2);
            // Only the first equals sign splits, so "--save=a=b" gives the value "a=b". "--save="
            // gives an empty value, which still counts as given. The value must be copied before
            // name is cut short.
            const qsizetype eq = name.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                value = name.mid(eq + 1);
                name.truncate(eq);
            }
        } else {
            error_ = QStringLiteral("unknown option %1").arg(arg);
            return false;
        }
        const OptionSpec *spec = specOf(name);
        if (!spec) {
            error_ = QStringLiteral("unknown option %1").arg(arg);
            return false;
        }
        if (spec->takesValue && !value) {
            if (i + 1 >= arguments.size()) {
                error_ = QStringLiteral("option --%1 needs a value").arg(name);
                return false;
            }
            // The next argument is taken as it stands, even if it begins with a dash, and the
            // extra step of i keeps it from being read again as a word or an option.
            value = arguments[++i];
        } else if (!spec->takesValue && value) {
            error_ = QStringLiteral("option --%1 takes no value").arg(name);
            return false;
        }
        // A repeated option keeps its last value. A flag is stored with an empty string, so its
        // presence has to be asked with has(), not text().
        options_[name] = value.value_or(QString());
    }
    return true;
}

QString Args::text(const QString &name, const QString &fallback) const
{
    return options_.value(name, fallback);
}

QStringList Args::unexpected(const QStringList &allowed) const
{
    QStringList extra;
    // The map is ordered by key, so the extra options come out alphabetically and not in the order
    // typed.
    for (auto it = options_.cbegin(); it != options_.cend(); ++it) {
        if (!allowed.contains(it.key()) && !commonOptions().contains(it.key()))
            extra.append(QStringLiteral("--") + it.key());
    }
    return extra;
}

std::optional<int> Args::wholeNumber(const QString &text, int lo, int hi)
{
    return rtu::wholeNumber(text, lo, hi);
}

std::optional<QList<int>> Args::parseList(const QString &text, int lo, int hi)
{
    return rtu::numberList(text, lo, hi);
}

// The fallback is returned unchecked, so callers may pass one outside lo to hi. A failure
// overwrites an earlier error text.
std::optional<int> Args::number(const QString &name, int lo, int hi, int fallback)
{
    if (!has(name))
        return fallback;
    const auto value = wholeNumber(text(name), lo, hi);
    // The user's text is filled in last, so a "%1" typed inside it is shown as typed and not taken
    // for a placeholder.
    if (!value)
        error_ = QStringLiteral("--%1 must be a whole number from %2 to %3, not \"%4\"")
                     .arg(name).arg(lo).arg(hi).arg(text(name));
    return value;
}

std::optional<QList<int>> Args::numberList(const QString &name, int lo, int hi, const QList<int> &fallback)
{
    if (!has(name))
        return fallback;
    const auto list = parseList(text(name), lo, hi);
    // Each arg() call replaces every occurrence of its placeholder, so the limits also serve as
    // the example: for 1 to 249 it reads "such as 1-249 or 1,249".
    if (!list)
        error_ = QStringLiteral("--%1 must be numbers from %2 to %3 such as %2-%3 or %2,%3, not \"%4\"")
                     .arg(name).arg(lo).arg(hi).arg(text(name));
    return list;
}

} // namespace ctl
