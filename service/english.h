// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service speaks English. The core library's texts are the window's, in Chinese, with an
// English translation (translations/qt6400k_en.ts) that is built into the service too; the few
// of them that tell the window's user what to do (pick the port again, run usermod) are said
// here as a service's reader can act on them.

#include <QString>
#include <QTranslator>

namespace rtu {
class Port;
}

namespace service {

class EnglishTexts : public QTranslator {
public:
    // Loads the built-in translation and installs it for the whole program.
    bool install();
    QString translate(const char *context, const char *source, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// Why a line's port did not open, as the service's message says it.
QString openFailureText(const rtu::Port &port, const QString &name, const QString &settingsFolder,
                        const QString &why);

} // namespace service
