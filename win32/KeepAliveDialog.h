#pragma once

#include "Dialog.h"
#include "PlixHeader.h"

#include "keepalive/Clock.h"
#include "keepalive/DriveTarget.h"
#include "keepalive/FileSystem.h"
#include "keepalive/ProbeRunner.h"
#include "keepalive/RunState.h"
#include "keepalive/VolumeNameLookup.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The main window: the drive to keep spinning, the interval, Start/Stop and
// the outcome of the latest probe.
class KeepAliveDialog : public Dialog {
public:
    // What the dialog works on; tests put fakes in the machine's place.
    struct Engine {
        keepalive::FileSystem* fileSystem = nullptr;
        const keepalive::Clock* clock = nullptr;
        // The drive list with the names that names has now.
        std::function<std::vector<std::string>(const keepalive::VolumeNames& names)> driveList;
        // Reads one drive's name, on a worker: it may wait on the drive.
        keepalive::VolumeNameLookup::Source volumeName;
        // Shows a file error's text; the error box when not set.
        std::function<void(HWND owner, const std::string& text)> errorBox;
    };

    static constexpr int IDD = 102;
    static constexpr UINT IDM_ABOUTBOX = 16;

    KeepAliveDialog();
    explicit KeepAliveDialog(Engine engine);
    ~KeepAliveDialog() override;

    const keepalive::RunState& runState() const { return m_run; }
    const std::string& drive() const { return m_strDrive; }
    const std::string& tempFile() const { return m_strTempFile; }
    bool probeRunning() const { return m_runner && m_runner->busy(); }

    // Posted by the probe's thread when its outcome can be taken.
    static constexpr UINT WM_PROBE_ENDED = WM_APP + 1;
    // Posted by a name's worker when a drive's name has come in.
    static constexpr UINT WM_NAMES_CAME_IN = WM_APP + 2;
    // A moment into a probe, after which the status says it still waits.
    static constexpr UINT_PTR WAITING_TIMER_ID = 2;
    static constexpr UINT kWaitingMs = 300;

protected:
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    BOOL OnInitDialog();
    bool OnSysCommand(UINT nID);
    bool OnPaint();
    void OnBrowse();
    void OnAboutImage();
    void OnHelpImage();
    void OnHScroll(int code, HWND source);
    void OnStartStop();
    void OnTimer(UINT_PTR nIDEvent);
    void OnCloseButton();
    void fillDriveList(bool selectFirst);
    std::vector<std::string> driveEntries();
    void fillInNames();
    void CheckDrive();
    void probeEnded();
    void newRunner();
    void showRunState(bool newRound = false);
    int sliderPosition() const;

    std::unique_ptr<keepalive::Clock> m_ownClock;
    Engine m_engine;
    std::shared_ptr<keepalive::FileSystem> m_fileSystem;
    std::unique_ptr<keepalive::ProbeRunner> m_runner;
    std::unique_ptr<keepalive::VolumeNameLookup> m_names;
    std::string m_listChoice; // the entry the field was given at start, until it is changed
    std::shared_ptr<keepalive::DriveTarget> m_target; // the run's drive, fixed at Start

    HICON m_hIcon;
    std::string m_strDrive;
    keepalive::RunState m_run; // m_nMinutes and m_bRunning with the texts of each state
    std::string m_strTempFile;
    PlixHeader m_header;
};
