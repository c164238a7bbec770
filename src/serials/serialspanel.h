#pragma once
// Serial numbers: read and save, import, write, manual read-in and auto search.

#include "kit/formcontext.h"
#include "serials/serialframes.h"

#include <QObject>
#include <array>
#include <optional>

namespace serials {

class SerialsPanel : public QObject {
    Q_OBJECT
public:
    SerialsPanel(const kit::FormContext &ctx, QObject *parent = nullptr);

    // SensorLines, ImportedSerials and ImportedCount.
    const SerialTables &tables() const { return tables_; }

    // Sends the read request from txtSta, txtChnId and TXTsensorID; false (after a message)
    // when a box does not hold a byte.
    bool ReadSensorID();
    // Sends the write request from the write boxes; false (after a message) when a box does
    // not hold what the request needs.
    bool WriteSensorSerial();

private:
    struct WriteInput {
        quint8 address = 0;
        quint8 channel = 0;
        quint8 position = 0;
        std::array<quint8, 8> serial{};
    };

    void readClicked();
    void saveClicked();
    void clearClicked();
    void openFileClicked();
    void firstClicked();
    void writeNextClicked();
    void writeAllClicked();
    void stopWriteClicked();
    void walkTick();
    void readInClicked();
    void searchClicked();

    bool onReadReply(const QByteArray &reply);
    bool onReadInReply(const QByteArray &reply);
    bool onWriteReply(const QByteArray &reply);

    void sendWrite(const WriteInput &input);
    std::optional<WriteInput> writeInput(QString &error) const;
    // Puts entry's eight byte texts into txtSenseSn(0) to (7); returns the refusal text, empty
    // when the boxes were filled.
    QString fillBoxesFrom(int entry);
    // Whether the read-in frame's channel box, fraction dropped, is not 0.
    bool channelBoxSet() const;
    // The read-in's and the search's first steps: state box emptied, group 1 red, kind set,
    // CommandText emptied; then false, after the message, when the channel box is not set.
    bool beginReadInOrSearch(qint16 kind, bool channelSet);
    void endWalk();

    std::optional<quint8> floorBox(const QString &name, const QString &refusal);
    std::optional<quint8> roundBox(const QString &name, const QString &refusal);
    void refuse(const QString &text);
    void failImport();

    QString text(const QString &name) const;
    void setText(const QString &name, const QString &text);
    QWidget *widget(const QString &name) const;

    kit::FormContext ctx_;
    SerialTables tables_;
};

} // namespace serials
