// SPDX-License-Identifier: GPL-3.0-or-later
// The English translation against the program's sources: lupdate brings the texts of today's
// sources into a copy of translations/qt6400k_en.ts, and every entry must then be translated
// by hand, still used, free of Chinese, and keep the source's placeholders and accelerator.

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Holds the English translation against the texts that today's sources contain. The setup copies
// the .ts file to a temporary folder, lets lupdate bring the copy up to date, and parses it into a
// list of entries; the tests then only read that list. Three environment variables name the tool,
// the sources and the .ts file, and without them the setup fails. A test gathers its faults over
// the whole list before it fails, so one run names them together.
struct Entry {
    QString context;
    QString source;
    QString translation;
    QString type; // empty, "unfinished", "vanished" or "obsolete"
    // Names the entry in fault messages. The context is included because the same source text may
    // stand in several contexts.
    QString name() const { return context + QStringLiteral(" \"") + source + QLatin1Char('"'); }
};

// Returns an empty list when the file cannot be opened or its XML is broken, so the caller needs
// only the size to notice either.
QList<Entry> readTs(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Entry> entries;
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            // In a .ts file the name comes before the messages of its context, so it is kept and
            // given to each entry that follows.
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Opens an entry that the source and translation elements after it fill in through
            // last(). Their isEmpty() tests keep last() from being called on an empty list.
            entries << Entry{context, {}, {}, {}};
        } else if (xml.name() == QLatin1String("source") && !entries.isEmpty()) {
            entries.last().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation") && !entries.isEmpty()) {
            // The attribute must be read before the text: readElementText() moves the reader on to
            // the end tag, where the attributes are gone.
            entries.last().type = xml.attributes().value(QLatin1String("type")).toString();
            entries.last().translation = xml.readElementText();
        }
    }
    // The loop also ends on an XML error; the entries read up to then are dropped, so that half a
    // file cannot pass for a whole one.
    return xml.hasError() ? QList<Entry>() : entries;
}

bool isChinese(QChar c)
{
    const char16_t u = c.unicode();
    // Takes in CJK punctuation and full-width forms as well as ideographs, so a full-width colon
    // (U+FF1A) left in an English text is found, while the degree sign (U+00B0) passes. Characters
    // beyond U+FFFF come as two surrogates, and either one counts.
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF)
        || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFFEF) || c.isSurrogate();
}

QStringList placeholders(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("%[1-9]"));
    QStringList found;
    for (const auto &match : marker.globalMatch(text))
        found << match.captured();
    // Sorted and without repeats, since a translation may change the order: "%2 of %1" and "%1:
    // %2, %1" both give %1 and %2.
    found.sort();
    found.removeDuplicates();
    return found;
}

// An accelerator is a single '&' ("&&" shows one ampersand).
bool hasAccelerator(const QString &text)
{
    // Works on a copy, as remove() changes the string. "A && B" loses its pair and has no
    // accelerator; "&User" keeps its '&' and has one.
    return QString(text).remove(QStringLiteral("&&")).contains(QLatin1Char('&'));
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString lupdate = qEnvironmentVariable("QT6400_LUPDATE");
        const QString sources = qEnvironmentVariable("QT6400_SOURCES");
        const QString ts = qEnvironmentVariable("QT6400_TS");
        QVERIFY2(!lupdate.isEmpty() && !sources.isEmpty() && !ts.isEmpty(),
                 "QT6400_LUPDATE, QT6400_SOURCES and QT6400_TS name lupdate, src/ and the .ts");
        QVERIFY(dir_.isValid());
        copy_ = dir_.filePath(QStringLiteral("qt6400k_en.ts"));
        // lupdate rewrites the file it is given, so it gets a copy and the project's own .ts stays
        // untouched.
        QVERIFY(QFile::copy(ts, copy_));
        // Without -no-obsolete: a text gone from the sources stays, marked vanished.
        QProcess run;
        run.start(lupdate, {QStringLiteral("-locations"), QStringLiteral("none"), sources,
                            QStringLiteral("-ts"), copy_});
        QVERIFY(run.waitForFinished(60000));
        // Both are needed: the exit code means nothing after a crash.
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
                 run.readAllStandardError().constData());
        entries_ = readTs(copy_);
        // The tests below loop over the entries and would pass on an empty list, so a nearly empty
        // one has to fail here.
        QVERIFY2(entries_.size() > 100, "the .ts cannot be read or holds almost nothing");
    }

    void everyTextTranslatedAndInUse()
    {
        QStringList faults;
        for (const Entry &e : std::as_const(entries_)) {
            // A text new in the sources comes back from lupdate as unfinished, and one gone from
            // them as vanished; a finished translation in use has no type.
            if (!e.type.isEmpty())
                faults << e.type + QStringLiteral(": ") + e.name();
            else if (e.translation.trimmed().isEmpty())
                faults << QStringLiteral("empty: ") + e.name();
        }
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("run the update_translations target and "
            "translate in translations/qt6400k_en.ts:\n") + faults.join(QLatin1Char('\n'))));
    }

    void noChineseInEnglish()
    {
        QStringList faults;
        for (const Entry &e : std::as_const(entries_)) {
            // Looks at single UTF-16 units, so one Chinese character anywhere in the translation
            // is enough.
            if (std::any_of(e.translation.cbegin(), e.translation.cend(), isChinese))
                faults << e.name() + QStringLiteral(" -> ") + e.translation;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void placeholdersAndAcceleratorsKept()
    {
        QStringList faults;
        for (const Entry &e : std::as_const(entries_)) {
            // Empty translations are already reported by the test for untranslated texts, and
            // would only be named again here.
            if (e.translation.isEmpty())
                continue;
            if (placeholders(e.source) != placeholders(e.translation))
                faults << QStringLiteral("placeholders: ") + e.name();
            // Only the presence is compared: the letter and its place may differ between the
            // languages.
            if (hasAccelerator(e.source) != hasAccelerator(e.translation))
                faults << QStringLiteral("accelerator: ") + e.name();
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

private:
    QTemporaryDir dir_;
    QString copy_;
    QList<Entry> entries_;
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
