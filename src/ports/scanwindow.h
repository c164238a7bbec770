// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// frmScan: finds the address and baud rate a module answers at, and hands them to the boxes of
// the first two tabs.

#include "kit/formcontext.h"
#include "exchange/busscan.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace app {

// The address boxes of tabs 0 and 1 (txtStationID, txtObjStationID, txtSta, txtSearchAdd) get
// address, and Combo2 the entry of baud; nothing is saved and the port keeps its settings.
void useScannedModule(QWidget *form, int address, int baud);

class ScanWindow : public QDialog {
    Q_OBJECT
public:
    ScanWindow(const kit::FormContext &ctx, QWidget *parent = nullptr);

    rtu::BusScan &scan() { return scan_; }

    // cmdScanStart: stops the loops and the write walk, then scans the boxes' range.
    void startScan();
    // cmdScanCancel.
    void cancelScan();
    // cmdScanUse: the chosen result into the main window's boxes.
    void useChosen();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void connectLine();
    void build();
    std::optional<rtu::ScanPlan> planFromBoxes();
    void addHit(const rtu::ScanHit &hit);
    void addMisfit(const rtu::ScanMisfit &misfit);
    void addRow(const QStringList &cells, int address, int baud, bool usable);
    void ended(rtu::ScanEnd end, int hits);
    void setRunning(bool running);
    void say(const QString &text);

    kit::FormContext ctx_;
    rtu::BusScan scan_;
    struct Saved {
        QString settings;
        int threshold = 0;
        int inputLen = 0;
        int inputMode = 0;
    } saved_;
    QLineEdit *first_ = nullptr;
    QLineEdit *last_ = nullptr;
    QCheckBox *baud9600_ = nullptr;
    QCheckBox *baud19200_ = nullptr;
    QPushButton *start_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *use_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QTableWidget *results_ = nullptr;
    QLabel *state_ = nullptr;
    int misfits_ = 0;
};

} // namespace app
