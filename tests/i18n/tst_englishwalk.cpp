// SPDX-License-Identifier: GPL-3.0-or-later
// Every window in English, with the fonts pinned by tests/i18n/fonts.conf (Noto Sans CJK): no
// label, button, frame title or tab may have its text cut off.

#include "app/language.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "accounts/secretprotector.h"
#include "programdir.h"
#include "recordingprompt.h"
#include "scripteddialog.h"
#include "textfit.h"

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TestEnglishWalk : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString family = QFontInfo(QApplication::font()).family();
        QVERIFY2(family.startsWith(QLatin1String("Noto Sans CJK")),
                 qPrintable(QStringLiteral("the font is %1: FONTCONFIG_FILE must name tests/i18n/fonts.conf "
                                           "and fonts-noto-cjk be installed").arg(family)));
        texts_ = std::make_unique<app::Translations>(app::Language::English);
        QVERIFY2(texts_->loaded(), "the English translation is not compiled in");
        QVERIFY(key_.isValid());
        // A short device path that exists nowhere: the status bar shows it beside the others.
        dir_.writeDefaults(1, QStringLiteral("/dev/qt6400-none"));
    }

    void loginWindow()
    {
        app::SodiumSecretProtector protector(key_.path());
        app::LoginWindow login(dir_.path(), prompt_, users_, &protector);
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        QCOMPARE(login.windowTitle(), QStringLiteral("Login"));
        const QStringList cut = testsupport::cutTexts(&login);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    void mainWindowAndToolWindows()
    {
        app::MainWindow window(dir_.path(), prompt_, users_, new testsupport::ScriptedDialog);
        QVERIFY(window.startUp());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Every page once current, as the operator sees it.
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("SSTab1"));
        QVERIFY(tabs);
        QStringList cut;
        for (int k = 0; k < tabs->count(); ++k) {
            tabs->setCurrentIndex(k);
            cut << testsupport::cutTexts(&window);
        }
        cut.removeDuplicates();
        // The tool windows the Tools menu opens.
        QWidgetList before;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                before << w;
        int opened = 0;
        // The log switch opens no window, and the log folder opens in the system's file manager.
        const QStringList noWindow{QStringLiteral("actLogReadings"), QStringLiteral("actOpenLogFolder")};
        if (auto *tools = window.findChild<QMenu *>(QStringLiteral("mnuTools"))) {
            for (QAction *action : tools->actions()) {
                if (!action->isSeparator() && !action->menu() && !noWindow.contains(action->objectName())) {
                    action->trigger();
                    ++opened;
                }
            }
        }
        QStringList walked;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (before.contains(w) || !w->isVisible() || qobject_cast<QMenu *>(w))
                continue;
            QVERIFY(QTest::qWaitForWindowExposed(w));
            walked << w->objectName();
            cut << testsupport::cutTexts(w);
        }
        qInfo("tool windows walked: %s", qPrintable(walked.join(QStringLiteral(", "))));
        QCOMPARE(walked.size(), opened);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

private:
    std::unique_ptr<app::Translations> texts_;
    testsupport::ProgramDir dir_;
    QTemporaryDir key_;
    testsupport::RecordingPrompt prompt_;
    app::UserTable users_;
};

QTEST_MAIN(TestEnglishWalk)
#include "tst_englishwalk.moc"
