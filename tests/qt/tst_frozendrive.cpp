// The window beside a real drive that stops answering: an exFAT drive whose
// exfat-fuse process is stopped.
#include "FrozenFuse.h"
#include "HungDevice.h"
#include "KeepAliveDialog.h"
#include "LoopDevice.h"

#include "keepalive/Probe.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Lets a hung device answer after a generous while, so that a window that
// waits for it fails the test instead of holding it up for good.
class Rescue {
public:
    explicit Rescue(HungDevice& device)
        : m_thread([this, &device] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::seconds(30), [this] { return m_cancelled; })) {
                m_needed = true;
                device.answer();
            }
        })
    {
    }
    ~Rescue()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_cancelled = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    bool needed() const { return m_needed; }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_cancelled = false;
    std::atomic<bool> m_needed = false;
    std::thread m_thread;
};

// Removals in a directory, watched from before the drive is frozen: an empty
// directory cannot tell a file removed from a file not yet made.
class Removals {
public:
    explicit Removals(const std::string& dir)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        m_ok = m_fd >= 0 && inotify_add_watch(m_fd, dir.c_str(), IN_DELETE) >= 0;
    }
    ~Removals()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_ok; }
    // Forgets what was removed so far.
    void clear() { read(), m_removed.clear(); }
    // One of names removed.
    bool waitFor(const std::vector<std::string>& names, std::chrono::seconds within)
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            read();
            if (std::find_first_of(m_removed.begin(), m_removed.end(), names.begin(), names.end()) != m_removed.end())
                return true;
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= left.zero())
                return false;
            pollfd p {m_fd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
        }
    }

private:
    void read()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0)
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0)
                    m_removed.emplace_back(event->name);
                at += sizeof(inotify_event) + event->len;
            }
    }

    int m_fd;
    bool m_ok = false;
    std::vector<std::string> m_removed;
};

} // namespace

class TestFrozenDrive : public QObject
{
    Q_OBJECT

private slots:
    void staysResponsiveAndClosesOnEscape()
    {
        if (const std::string why = LoopDevice::unavailableReason("exfat"); !why.empty())
            QSKIP(why.c_str());
        LoopDevice drive("exfat", 8);
        QVERIFY2(drive.ok(), drive.error().c_str());
        FrozenFuse fuse(drive.mountPoint());
        QVERIFY2(fuse.ok(), fuse.error().c_str());
        const std::string entry = drive.mountPoint() + "/ [NORVANE, exfat]";
        Removals removals(drive.mountPoint());
        QVERIFY(removals.ok());

        KeepAliveDialog::Engine engine;
        engine.driveList = [&](const keepalive::VolumeNames&) { return std::vector<std::string>{entry}; };
        auto dialog = std::make_unique<KeepAliveDialog>(engine);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QLineEdit* status = dialog->findChildren<QLineEdit*>().at(0);
        QPushButton* startStop = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "Start Timer")
                startStop = b;
        QVERIFY(startStop);

        // Start on the frozen drive: the window goes on and says it checks.
        QVERIFY(fuse.freeze());
        startStop->click();
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString("Checking drive status..."), 60000);
        QCOMPARE(dialog->windowTitle(), QString("VORN"));
        QVERIFY(!dialog->grab().isNull()); // it paints
        fuse.thaw();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->windowTitle(), QString("VORN - Running..."), 60000);
        QVERIFY(status->text().startsWith("Drive checked at: "));

        // A tick on the frozen drive, and Escape ends the window. The first
        // probe's file, of the same name within a second, was removed already.
        removals.clear();
        QVERIFY(fuse.freeze());
        const std::int64_t before = std::time(nullptr);
        dialog->OnTimer(keepalive::KEEPALIVE_TIMER_ID);
        const std::int64_t after = std::time(nullptr);
        QCOMPARE(status->text(), QString("Checking drive status..."));
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        QVERIFY(dialog->probeRunning());
        dialog.reset();

        // The probe it left still ends once the drive answers, and removes its file.
        fuse.thaw();
        std::vector<std::string> names; // the probe's clock read between the two
        for (std::int64_t t = before; t <= after; ++t)
            names.push_back(keepalive::probeFileName(t));
        QVERIFY2(removals.waitFor(names, std::chrono::seconds(60)), names.front().c_str());
        QVERIFY(std::filesystem::is_empty(drive.mountPoint()));
    }

    // The window with the machine's own drive list beside a device that does
    // not answer when its name is read: it opens, probes another drive and
    // closes, and shows that drive by its device's name meanwhile.
    void opensBesideADeviceThatDoesNotAnswer()
    {
        if (const std::string why = HungDevice::unavailableReason(); !why.empty())
            QSKIP(why.c_str());
        LoopDevice healthy("ext4", 8, false, "HEALTHY");
        QVERIFY2(healthy.ok(), healthy.error().c_str());
        HungDevice hung("HUNG");
        QVERIFY2(hung.ok(), hung.error().c_str());
        QVERIFY2(hung.hang(), hung.error().c_str());
        Rescue rescue(hung);

        auto dialog = std::make_unique<KeepAliveDialog>();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto* combo = dialog->findChild<QComboBox*>();
        const QString healthyEntry = QString::fromStdString(healthy.mountPoint() + "/ [HEALTHY, ext4]");
        QTRY_VERIFY_WITH_TIMEOUT(combo->findText(healthyEntry) >= 0, 30000);
        const QString bare = QString::fromStdString(hung.drive().mountPoint() + "/ ["
            + std::filesystem::path(hung.drive().device()).filename().string() + ", ext4]");
        QVERIFY(combo->findText(bare) >= 0);

        combo->setCurrentIndex(combo->findText(healthyEntry));
        QLineEdit* status = dialog->findChildren<QLineEdit*>().at(0);
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "Start Timer")
                b->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->windowTitle(), QString("VORN - Running..."), 60000);
        QVERIFY(status->text().startsWith("Drive checked at: "));

        QSignalSpy finished(dialog.get(), &QDialog::finished);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        dialog.reset();
        QVERIFY2(!rescue.needed(), "the window waited for the device");
    }
};

QTEST_MAIN(TestFrozenDrive)
#include "tst_frozendrive.moc"
