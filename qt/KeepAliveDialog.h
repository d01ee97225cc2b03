#pragma once

#include "keepalive/Clock.h"
#include "keepalive/DriveTarget.h"
#include "keepalive/FileSystem.h"
#include "keepalive/ProbeRunner.h"
#include "keepalive/RunState.h"
#include "keepalive/VolumeNameLookup.h"

#include <QDialog>
#include <QIcon>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DialogBuilder;
class MountWatcher;
class PlixHeader;
class StatusAnnouncer;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;

// The main window: the drive to keep spinning, the interval, Start/Stop and
// the outcome of the latest probe.
class KeepAliveDialog : public QDialog
{
    Q_OBJECT

public:
    // What the dialog works on; tests put fakes in the machine's place.
    struct Engine {
        keepalive::FileSystem* fileSystem = nullptr;
        const keepalive::Clock* clock = nullptr;
        // The drive list with the names that names has now.
        std::function<std::vector<std::string>(const keepalive::VolumeNames& names)> driveList;
        // Reads one volume's name, on a worker: it may wait on the device.
        keepalive::VolumeNameLookup::Source volumeName;
    };

    static constexpr unsigned IDM_ABOUTBOX = 16;

    explicit KeepAliveDialog(QWidget* parent = nullptr);
    explicit KeepAliveDialog(Engine engine, QWidget* parent = nullptr);
    ~KeepAliveDialog() override;

    // The length of a timer minute; tests shorten it.
    void setMinuteLength(int ms) { m_minuteMs = ms; }

    const QString& drive() const { return m_strDrive; }
    const QString& tempFile() const { return m_strTempFile; }
    const QTimer& keepAliveTimer() const { return m_timer; }
    // A probe was started and its outcome is not in yet.
    bool probeRunning() const { return m_runner->busy(); }

public slots:
    void OnSysCommand(unsigned nID);
    void OnBrowse();
    void OnAboutImage();
    void OnHelpImage();
    void OnHScroll();
    void OnStartStop();
    void OnTimer(int nIDEvent);
    void OnCloseButton();
    void reject() override;
    // Fills the list afresh from the drives mounted now; the field keeps its
    // text, unless it still shows the entry chosen at start, which follows
    // its drive's name.
    void refreshDriveList();
    // Puts the names that have come in into the list; the field keeps its
    // text and selection unless it still shows the entry chosen at start.
    void fillInNames();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void DoDataExchange(const DialogBuilder& controls);
    void OnInitDialog();
    void fillDriveList();
    void CheckDrive();
    void probeEnded();
    void newRunner();
    // newOutcome: a probe's outcome, spoken even where it repeats the line before.
    void showRunState(bool newOutcome = false);
    QStringList driveItems();
    // The field still shows the entry chosen at start, and that is in the list.
    bool fieldFollowsEntry() const;

    std::unique_ptr<keepalive::Clock> m_ownClock;
    Engine m_engine;
    // Shared with probes that are left running when the window goes.
    std::shared_ptr<keepalive::FileSystem> m_fileSystem;
    std::unique_ptr<keepalive::ProbeRunner> m_runner;
    std::unique_ptr<keepalive::VolumeNameLookup> m_names;
    QString m_listChoice; // the entry the field was given at start, until it is changed
    QTimer m_timer;
    QTimer m_waitingTimer; // a moment into a probe
    int m_minuteMs = keepalive::RunState::kMsPerMinute;
    MountWatcher* m_mountWatcher = nullptr; // made when the list is first filled

    QIcon m_hIcon;
    QString m_strDrive;
    keepalive::RunState m_run; // m_nMinutes and m_bRunning with the texts of each state
    QString m_strTempFile;
    // The drive of the current run, fixed at Start; shared with its probes.
    std::shared_ptr<keepalive::DriveTarget> m_target;
    PlixHeader* m_header = nullptr;
    QSlider* m_intervalSlider = nullptr;
    QLineEdit* m_minutesEdit = nullptr;
    QPushButton* m_startStopButton = nullptr;
    QLineEdit* m_statusEdit = nullptr;
    std::unique_ptr<StatusAnnouncer> m_statusAnnouncer;
    QPushButton* m_browseButton = nullptr;
    QLineEdit* m_filePathEdit = nullptr;
    QComboBox* m_driveCombo = nullptr;
};
