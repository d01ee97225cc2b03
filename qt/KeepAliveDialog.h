#pragma once

#include "keepalive/Clock.h"
#include "keepalive/FileSystem.h"
#include "keepalive/RunState.h"

#include <QDialog>
#include <QIcon>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DialogBuilder;
class PlixHeader;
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
        std::function<std::vector<std::string>()> driveList;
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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void DoDataExchange(const DialogBuilder& controls);
    void OnInitDialog();
    keepalive::ProbeOutcome CheckDrive();
    void showRunState();

    std::unique_ptr<keepalive::FileSystem> m_ownFileSystem;
    std::unique_ptr<keepalive::Clock> m_ownClock;
    Engine m_engine;
    QTimer m_timer;
    int m_minuteMs = keepalive::RunState::kMsPerMinute;

    QIcon m_hIcon;
    QString m_strDrive;
    keepalive::RunState m_run; // m_nMinutes and m_bRunning with the texts of each state
    QString m_strTempFile;
    PlixHeader* m_header = nullptr;
    QSlider* m_intervalSlider = nullptr;
    QLineEdit* m_minutesEdit = nullptr;
    QPushButton* m_startStopButton = nullptr;
    QLineEdit* m_statusEdit = nullptr;
    QPushButton* m_browseButton = nullptr;
    QLineEdit* m_filePathEdit = nullptr;
    QComboBox* m_driveCombo = nullptr;
};
