// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <optional>
#include <cstdio>

namespace app {

namespace {

// The match is exact and case-sensitive: "EN" or "en-US" gives nullopt.
std::optional<Language> named(const QString &value)
{
    if (value == QLatin1String("zh"))
        return Language::Chinese;
    if (value == QLatin1String("en"))
        return Language::English;
    return std::nullopt;
}

std::optional<Language> languageOption(const QStringList &arguments)
{
    const QString option = QStringLiteral("--lang");
    std::optional<Language> chosen;
    // Argument 0 is the program's name, so the search starts at 1.
    for (qsizetype k = 1; k < arguments.size(); ++k) {
        QString value;
        // The separate form consumes the next argument whatever it is, and ++k keeps that from
        // being examined again. A "--lang" at the very end has no value and is passed over without
        // a message.
        if (arguments.at(k) == option && k + 1 < arguments.size())
            value = arguments.at(++k);
        else if (arguments.at(k).startsWith(option + QLatin1Char('=')))
            value = arguments.at(k).mid(option.size() + 1);
        else
            continue;
        // The last valid value wins, and a bad one only prints a message: "--lang en --lang=fr"
        // stays English.
        if (const auto language = named(value))
            chosen = language;
        else
            std::fprintf(stderr, "qt6400k: --lang takes zh or en, not \"%s\"\n", qPrintable(value));
    }
    return chosen;
}

} // namespace

Language chooseLanguage(const QStringList &arguments, const QStringList &uiLanguages)
{
    if (const auto chosen = languageOption(arguments))
        return *chosen;
    // Only the user's first language counts: "en-GB" gives English, but "zh-CN" followed by
    // "en-US" gives Chinese, as does an empty list.
    if (!uiLanguages.isEmpty() && uiLanguages.first().startsWith(QLatin1String("en")))
        return Language::English;
    return Language::Chinese;
}

Language chooseLanguage(const QStringList &arguments)
{
    return chooseLanguage(arguments, QLocale::system().uiLanguages());
}

Translations::Translations(Language language)
{
    const bool english = language == Language::English;
    if (english) {
        loaded_ = program_.load(QStringLiteral(":/i18n/qt6400k_en.qm"));
        if (loaded_)
            QCoreApplication::installTranslator(&program_);
    }
    // qt_<language> gathers the catalogues of every Qt module the system has.
    const QString qtCatalogue = english ? QStringLiteral("qt_en") : QStringLiteral("qt_zh_CN");
    // Qt searches the translator installed last first, so this catalogue is asked before the
    // program's own. If it cannot be loaded, Qt's texts stay in their built-in English.
    if (qt_.load(qtCatalogue, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qt_);
}

Translations::~Translations()
{
    // Removing a translator that was never installed does nothing, so neither call needs to know
    // what was loaded.
    QCoreApplication::removeTranslator(&program_);
    QCoreApplication::removeTranslator(&qt_);
}

} // namespace app
