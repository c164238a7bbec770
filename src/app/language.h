// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The language the windows speak: Chinese, the texts as written, or English from the
// translation compiled into the program.

#include <QStringList>
#include <QTranslator>

namespace app {

enum class Language { Chinese, English };

// "--lang zh" or "--lang en" (also "--lang=en") among the program's arguments wins; otherwise
// English where the first of the system's interface languages starts with "en", Chinese for
// every other language and for none (the C locale). arguments[0] is the program.
Language chooseLanguage(const QStringList &arguments, const QStringList &uiLanguages);
// The same with the system's own interface languages.
Language chooseLanguage(const QStringList &arguments);

// The program's texts and Qt's own (buttons of message boxes, file dialogs) in one language,
// installed into the application while this lives. Qt's come from the system's Qt
// translations; where they are missing Qt speaks English.
class Translations {
public:
    explicit Translations(Language language);
    ~Translations();
    Translations(const Translations &) = delete;
    Translations &operator=(const Translations &) = delete;

    // False where the language needs a translation of the program's texts and it did not load.
    bool loaded() const { return loaded_; }

private:
    QTranslator program_;
    QTranslator qt_;
    bool loaded_ = true;
};

} // namespace app
