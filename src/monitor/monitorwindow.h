// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// frmMonitor: the traffic monitor, a window of its own beside frmMain. It watches the request
// road while it is open (every frame written, every exchange closed) and shows the road's
// running statistics; it changes nothing that the tool sends or shows.

#include "monitor/trafficmodel.h"
#include "kit/commondialog.h"
#include "kit/prompt.h"
#include "mscomm/linkwatcher.h"
#include "mscomm/road.h"

#include <QElapsedTimer>
#include <functional>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace app {

class MonitorWindow : public QWidget {
    Q_OBJECT
public:
    // placeFile is monitor.set; saveFolder names the folder the save dialog starts in, asked
    // at each save. dialog may be null: the window then makes the real file dialog, its own
    // child.
    MonitorWindow(rtu::Road &road, const QString &placeFile, std::function<QString()> saveFolder,
                  kit::Prompt &prompt, kit::CommonDialog *dialog, QWidget *parent = nullptr);
    ~MonitorWindow() override;

    // Shows the window, or brings it to the front when it is open.
    void openOrRaise();
    // The port going away and coming back shows as rows of its own while the window is open.
    void setLinkWatcher(rtu::LinkWatcher *watcher);

    TrafficModel &model() { return model_; }
    QString statsText() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void setColumnWidths();
    int fittingWidth() const;
    void restorePlace();
    void notePlace();
    void watch(bool on);
    void statsChanged();
    void showStats();
    void pauseClicked();
    void clearClicked();
    void saveClicked();
    void copySelectedRows();
    void followNewest();

    rtu::Road &road_;
    rtu::LinkWatcher *linkWatcher_ = nullptr;
    QString placeFile_;
    std::function<QString()> saveFolder_;
    kit::Prompt &prompt_;
    kit::CommonDialog *dialog_ = nullptr;
    TrafficModel model_;
    QTableView *table_ = nullptr;
    QPushButton *pause_ = nullptr;
    QLabel *stats_ = nullptr;
    QCheckBox *errorsOnly_ = nullptr;
    QList<QMetaObject::Connection> watching_;
    QRect written_;      // the place monitor.set holds
    bool moved_ = false; // moved or resized since it was shown
    QTimer statsTimer_;
    QElapsedTimer statsShown_;
    bool following_ = true;
};

} // namespace app
