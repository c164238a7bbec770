// SPDX-License-Identifier: GPL-3.0-or-later
// The language of the windows: --lang over the system's first interface language, English only
// for "en..."; and the windows in either language. CTest runs this with LC_ALL=C.UTF-8 and no
// LANGUAGE, so the system's language is C.

#include "app/language.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "accounts/secretprotector.h"
#include "programdir.h"
#include "recordingprompt.h"
#include "scripteddialog.h"

#include <QLabel>
#include <QLocale>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// Checks how the language is chosen and that the login and main windows then come up in it. The
// table-driven test passes argument lists and system language lists straight to
// app::chooseLanguage, so its rows do not depend on the machine. The window tests take the other
// path: they create app::Translations first, build both windows through a shared helper, and
// compare captions while the translations are still in scope. The language enum is registered as a
// meta type so that it can be a column of the test table.
Q_DECLARE_METATYPE(app::Language)

namespace {

// Captions copied out of the windows, which are already destroyed when a test compares them.
struct Shown {
    QString loginTitle;
    QString nameCaption;
    QString mainTitle;
    QString firstTab;
};

} // namespace

class TestLanguage : public QObject {
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<app::Language>("chosen");
        const QStringList none{QStringLiteral("qt6400k")};
        // Puts the program name in front, as in a real argument list, so that a row gives only
        // what follows it.
        const auto with = [](std::initializer_list<const char *> more) {
            QStringList list{QStringLiteral("qt6400k")};
            for (const char *a : more)
                list << QLatin1String(a);
            return list;
        };
        // Both lists hold the same two languages in opposite order, so a row shows that the first
        // one decides and not the mere presence of English.
        const QStringList english{QStringLiteral("en-US"), QStringLiteral("zh-CN")};
        const QStringList chinese{QStringLiteral("zh-CN"), QStringLiteral("en-US")};
        QTest::newRow("en-US system: English") << none << english << app::Language::English;
        QTest::newRow("en-GB system: English") << none << QStringList{QStringLiteral("en-GB")} << app::Language::English;
        QTest::newRow("zh-CN first, en second: Chinese") << none << chinese << app::Language::Chinese;
        // A system language that is neither English nor Chinese gives Chinese: English has to be
        // asked for.
        QTest::newRow("de-DE system: Chinese") << none << QStringList{QStringLiteral("de-DE")} << app::Language::Chinese;
        QTest::newRow("C locale, no language: Chinese") << none << QStringList() << app::Language::Chinese;
        QTest::newRow("C locale as Qt reports it: Chinese") << none << QStringList{QStringLiteral("C")} << app::Language::Chinese;
        QTest::newRow("--lang en over a Chinese system") << with({"--lang", "en"}) << chinese << app::Language::English;
        QTest::newRow("--lang zh over an English system") << with({"--lang", "zh"}) << english << app::Language::Chinese;
        QTest::newRow("--lang=en") << with({"--lang=en"}) << chinese << app::Language::English;
        QTest::newRow("the last --lang wins") << with({"--lang", "en", "--lang", "zh"}) << english << app::Language::Chinese;
        // An unknown value falls back to the system's list, here en-US first, and not to the
        // Chinese default.
        QTest::newRow("--lang fr is ignored") << with({"--lang", "fr"}) << english << app::Language::English;
        QTest::newRow("--lang without a value is ignored") << with({"--lang"}) << chinese << app::Language::Chinese;
        // A bare "en" does not count without --lang before it.
        QTest::newRow("other arguments are ignored") << with({"-style", "fusion", "en"}) << chinese << app::Language::Chinese;
    }

    void choice()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, uiLanguages);
        QFETCH(app::Language, chosen);
        QCOMPARE(app::chooseLanguage(arguments, uiLanguages), chosen);
    }

    void windowsInEnglishWithLangEn()
    {
        const app::Translations texts(app::chooseLanguage({QStringLiteral("qt6400k"), QStringLiteral("--lang"), QStringLiteral("en")}));
        // Checked first, so that a translation that did not load is reported as such and not as a
        // wrong caption.
        QVERIFY(texts.loaded());
        const Shown s = shown();
        QCOMPARE(s.loginTitle, QStringLiteral("Login"));
        // The raw text is compared, so the '&' that marks the accelerator is part of what is
        // expected.
        QCOMPARE(s.nameCaption, QStringLiteral("&User name:"));
        QCOMPARE(s.mainTitle, QStringLiteral("QT6400K2-300 Temperature Module Tool V14.11.13"));
        QCOMPARE(s.firstTab, QStringLiteral("Data"));
        // translate() gives back the source text when it finds no translation, so Qt's own
        // "Cancel" must stay as it is here.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }

    void windowsInChineseByDefault()
    {
        // With no --lang the result rests on the system's language. These two checks make a run
        // under another environment, such as an English desktop, stop here with the cause in
        // sight.
        QCOMPARE(qgetenv("LC_ALL"), QByteArray("C.UTF-8"));
        QVERIFY(!qEnvironmentVariableIsSet("LANGUAGE"));
        const app::Translations texts(app::chooseLanguage({QStringLiteral("qt6400k")}));
        const Shown s = shown();
        QCOMPARE(s.loginTitle, QStringLiteral("登录"));
        QCOMPARE(s.nameCaption, QStringLiteral("用户名(&U):"));
        QCOMPARE(s.mainTitle, QStringLiteral("QT6400K2-300 温度采集模块工具软件V14.11.13"));
        QCOMPARE(s.firstTab, QStringLiteral("数据查询"));
        // Qt's own buttons from qt6-translations-l10n.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    }

private:
    // Builds both windows from a fresh folder. The prompt, user table and protector are declared
    // before the windows that take them, so they are destroyed after them.
    Shown shown()
    {
        testsupport::ProgramDir dir;
        dir.writeDefaults(1, dir.file(QStringLiteral("no-device")));
        QTemporaryDir key;
        app::SodiumSecretProtector protector(key.path());
        testsupport::RecordingPrompt prompt;
        app::UserTable users;
        Shown s;
        {
            // The inner block destroys the login window before the main window is built.
            app::LoginWindow login(dir.path(), prompt, users, &protector);
            s.loginTitle = login.windowTitle();
            s.nameCaption = login.findChild<QLabel *>(QStringLiteral("lblLabels(0)"))->text();
        }
        // Neither shown nor started up: the title and the tab text must be in place once the
        // constructor is done.
        app::MainWindow window(dir.path(), prompt, users, new testsupport::ScriptedDialog);
        s.mainTitle = window.windowTitle();
        s.firstTab = window.findChild<QTabWidget *>(QStringLiteral("SSTab1"))->tabText(0);
        return s;
    }
};

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
