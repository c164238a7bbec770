// SPDX-License-Identifier: GPL-3.0-or-later
// The stored form of login.set passwords and the per-user protection of startlogin.set
// passwords, with the key in a temporary config folder.
#include "accounts/accountfile.h"
#include "accounts/passwordhash.h"
#include "accounts/secretprotector.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Checks the hashed form of login.set passwords and the sealed form of startlogin.set passwords.
// initTestCase() points XDG_CONFIG_HOME at a temporary folder before a protector is used, so keys
// are made there and not in the real user's folder. init() then removes the key folder before each
// test, and the next protect() has to make a new key. Protector objects share nothing but the key
// file on disk, which is why one can open what another sealed. keyFolderFollowsXdg() changes the
// environment and has to restore it.
class TestPasswords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void storedFormVerifies();
    void fieldAccepts_data();
    void fieldAccepts();
    void protectedFormRoundTrips_data();
    void protectedFormRoundTrips();
    void keyFileIsPrivate();
    void unopenableFieldsGiveNothing_data();
    void unopenableFieldsGiveNothing();
    void lostKeyGivesNothing();
    void keyFolderFollowsXdg();

private:
    QTemporaryDir config_;
    QString keyFolder() const { return config_.path() + QStringLiteral("/qt6400k"); }
};

void TestPasswords::initTestCase()
{
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
}

// Runs before each data row too. A folder that does not exist yet counts as removed, so the first
// call needs no special case.
void TestPasswords::init()
{
    // Every test makes its own key.
    QDir(keyFolder()).removeRecursively();
}

// The stored text carries its own salt and costs, so passwordAccepts() needs nothing but the field
// and the typed text. Because hashing the same password again gives another text, stored forms
// must not be compared with each other.
void TestPasswords::storedFormVerifies()
{
    const auto stored = app::hashPassword(QStringLiteral("pelur"));
    QVERIFY(stored);
    QVERIFY(stored->startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(*stored != QStringLiteral("pelur"));
    QVERIFY(app::fitsRecord(*stored));
    QVERIFY(app::passwordAccepts(*stored, QStringLiteral("pelur")));
    QVERIFY(!app::passwordAccepts(*stored, QStringLiteral("Pelur")));
    QVERIFY(!app::passwordAccepts(*stored, QString()));
    // A fresh salt each time.
    QVERIFY(app::hashPassword(QStringLiteral("pelur")) != stored);
}

// The start of the field decides how it is checked: with the argon2id prefix it is a hash,
// otherwise it is clear text that must equal the typed text exactly, in case and blanks too.
void TestPasswords::fieldAccepts_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("clearFormEqual") << "pelur" << "pelur" << true;
    QTest::newRow("clearFormOtherCase") << "pelur" << "PELUR" << false;
    QTest::newRow("clearFormTrailingSpace") << "pelur" << "pelur " << false;
    QTest::newRow("clearFormEmpty") << "" << "" << true;
    QTest::newRow("clearFormEmptyFieldTypedText") << "" << "x" << false;
    QTest::newRow("chineseClearForm") << QString::fromUtf8("密码") << QString::fromUtf8("密码") << true;
    // A damaged stored form does not fall back to comparing texts.
    QTest::newRow("damagedStoredFormTypedVerbatim") << "$argon2id$xyz" << "$argon2id$xyz" << false;
    // A field asking for 4 GiB and many passes is refused at once instead of being computed.
    QTest::newRow("hostileCostRefused") << "$argon2id$v=19$m=4194304,t=1000,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g"
                                        << "pelur" << false;
    // The prefix makes this a stored form, and at 310 characters it must be refused rather than
    // read as clear text.
    QTest::newRow("overlongStoredForm") << "$argon2id$" + QString(300, 'a') << "a" << false;
}

void TestPasswords::fieldAccepts()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QCOMPARE(app::passwordAccepts(field, typed), accepted);
}

void TestPasswords::protectedFormRoundTrips_data()
{
    QTest::addColumn<QString>("secret");
    QTest::newRow("ascii") << "pelur";
    // An empty secret is sealed like any other, so opening it must give an empty text and not
    // nullopt, which stands for failure.
    QTest::newRow("empty") << "";
    QTest::newRow("chineseAndComma") << QString::fromUtf8("密码,1 2");
}

void TestPasswords::protectedFormRoundTrips()
{
    QFETCH(QString, secret);
    app::SodiumSecretProtector protector;
    const auto field = protector.protect(secret);
    QVERIFY(field);
    QVERIFY(field->startsWith(QStringLiteral("sbx1:")));
    QVERIFY(app::fitsRecord(*field));
    QVERIFY(!field->contains(u','));
    // Every string contains the empty string, so this check would fail for the empty row.
    if (!secret.isEmpty())
        QVERIFY(!field->contains(secret));
    QCOMPARE(protector.unprotect(*field), std::optional<QString>(secret));
    // A fresh nonce each time.
    QVERIFY(protector.protect(secret) != field);
    // Another protector of the same user opens it.
    QCOMPARE(app::SodiumSecretProtector().unprotect(*field), std::optional<QString>(secret));
}

// The key file appears with the first protect(), so that call has to come before the file is
// examined.
void TestPasswords::keyFileIsPrivate()
{
    app::SodiumSecretProtector protector;
    QVERIFY(protector.protect(QStringLiteral("x")));
    QCOMPARE(protector.keyFile(), keyFolder() + QStringLiteral("/startlogin.key"));
    // The keyword struct is needed because the function stat hides the type of the same name.
    struct stat key {};
    QCOMPARE(::stat(QFile::encodeName(protector.keyFile()).constData(), &key), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    QCOMPARE(key.st_mode & 0777, 0600u);
    QCOMPARE(key.st_size, off_t(32));
    struct stat folder {};
    QCOMPARE(::stat(QFile::encodeName(keyFolder()).constData(), &folder), 0);
    QCOMPARE(folder.st_mode & 0777, 0700u);
    // The key is made once and kept.
    const QByteArray before = [&] { QFile f(protector.keyFile()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // A second protect() must reuse the key. A new one would make each field sealed earlier
    // impossible to open.
    QVERIFY(protector.protect(QStringLiteral("y")));
    QFile again(protector.keyFile());
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), before);
}

// The numbers select the damage done in the test below: 0 to 2 change the sealed bytes, 3 and 4
// replace the whole field.
void TestPasswords::unopenableFieldsGiveNothing_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("flippedCiphertextByte") << 0;
    QTest::newRow("flippedNonceByte") << 1;
    QTest::newRow("truncated") << 2;
    QTest::newRow("notBase64") << 3;
    QTest::newRow("prefixOnly") << 4;
}

void TestPasswords::unopenableFieldsGiveNothing()
{
    QFETCH(int, damage);
    app::SodiumSecretProtector protector;
    const QString field = protector.protect(QStringLiteral("pelur")).value();
    // Skips the five characters of "sbx1:" to get at the bytes. The nonce stands at the front and
    // the ciphertext at the end, so cases 0 and 1 each flip one bit in a different part.
    QByteArray sealed = QByteArray::fromBase64(field.mid(5).toLatin1());
    QString damaged;
    switch (damage) {
    case 0: sealed[sealed.size() - 1] = char(sealed.back() ^ 0x01); break;
    case 1: sealed[0] = char(sealed.front() ^ 0x80); break;
    // Chopping all but 20 bytes leaves a fixed short rest, whatever the length of the sealed text.
    case 2: sealed.chop(sealed.size() - 20); break;
    }
    damaged = QStringLiteral("sbx1:") + QString::fromLatin1(sealed.toBase64());
    if (damage == 3)
        damaged = QStringLiteral("sbx1:@@@@");
    if (damage == 4)
        damaged = QStringLiteral("sbx1:");
    // A damaged field must give nullopt, not an empty or garbled text that could pass for a
    // password.
    QCOMPARE(protector.unprotect(damaged), std::nullopt);
}

void TestPasswords::lostKeyGivesNothing()
{
    const QString field = app::SodiumSecretProtector().protect(QStringLiteral("pelur")).value();
    QVERIFY(QFile::remove(app::SodiumSecretProtector().keyFile()));
    QCOMPARE(app::SodiumSecretProtector().unprotect(field), std::nullopt);
    // Another user's key (another folder) does not open it either.
    QTemporaryDir other;
    // Sealing something makes a key in the other folder, so the next line fails because of a wrong
    // key and not a missing one.
    QVERIFY(app::SodiumSecretProtector(other.path()).protect(QStringLiteral("z")));
    QCOMPARE(app::SodiumSecretProtector(other.path()).unprotect(field), std::nullopt);
    // Clear-form fields still read unchanged.
    QCOMPARE(app::SodiumSecretProtector().unprotect(QStringLiteral("pelur")),
             std::optional<QString>(QStringLiteral("pelur")));
    // An empty field counts as clear form and gives an empty text. Null and empty QStrings compare
    // equal, so either would pass.
    QCOMPARE(app::SodiumSecretProtector().unprotect(QString()), std::optional<QString>(QString()));
}

// The folder is worked out from the environment at each call. A relative XDG_CONFIG_HOME is
// ignored, as the XDG rules demand, and handled like an unset one: both lead to .config in the
// home folder.
void TestPasswords::keyFolderFollowsXdg()
{
    QCOMPARE(app::SodiumSecretProtector::userKeyFolder(), keyFolder());
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "relative/config");
    QCOMPARE(app::SodiumSecretProtector::userKeyFolder(), QDir::homePath() + QStringLiteral("/.config/qt6400k"));
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(app::SodiumSecretProtector::userKeyFolder(), QDir::homePath() + QStringLiteral("/.config/qt6400k"));
    // Protectors created later would otherwise put their keys in the real user's folder.
    qputenv("XDG_CONFIG_HOME", saved);
}

QTEST_GUILESS_MAIN(TestPasswords)
#include "tst_passwords.moc"
