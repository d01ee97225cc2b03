/*
 * Drives the keep-alive window through its widgets and checks what the user sees, what the probes
 * do to the drive and how the timer is set. init builds a window on a gated fake file system, a
 * settable clock and a fake mount table. Start and OnTimer launch probes off the window's thread,
 * so a test waits with settle before it reads an outcome. Shutting the gate holds a probe midway,
 * which gives the tests of stopping, closing and scheduling their timing. Some tests open a window
 * of their own instead, with gated volume names or on real mounts. Whatever an engine points to
 * must outlive its window.
 */
#include "AboutVORN.h"
#include "FakeVolumeNames.h"
#include "GatedFileSystem.h"
#include "GatedVolumeNames.h"
#include "KeepAliveDialog.h"
#include "LoopDevice.h"
#include "TwoSticks.h"
#include "ModalWatcher.h"
#include "SetClock.h"

#include "keepalive/DriveList.h"
#include "keepalive/SystemFileSystem.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Without a text, the first child of the type is returned. The text is read through the property
// system, so one template serves buttons and other widgets alike; null means that nothing matched.
template<class T>
T* control(QDialog& d, const char* text = nullptr)
{
    for (T* w : d.findChildren<T*>())
        if (!text || w->property("text").toString() == QLatin1String(text))
            return w;
    return nullptr;
}

} // namespace

class TestKeepAliveDialog : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed from last to first, so the window goes before the clock and the file
    // system its engine points to.
    std::unique_ptr<GatedFileSystem> fs;
    SetClock clock;
    std::unique_ptr<KeepAliveDialog> dialog;

    QComboBox* combo() { return control<QComboBox>(*dialog); }
    QSlider* slider() { return control<QSlider>(*dialog); }
    QPushButton* button(const char* text) { return control<QPushButton>(*dialog, text); }
    // Found by position: the status box must stay the first line edit among the window's children.
    // The tests that open a window of their own take at(0) in the same way.
    QLineEdit* status() { return dialog->findChildren<QLineEdit*>().at(0); }
    QLineEdit* minutes()
    {
        // The minutes text changes with the slider, so the box is known by its right alignment.
        // The combo box's inner line edit is among the candidates too, which rules out picking by
        // type alone.
        for (QLineEdit* e : dialog->findChildren<QLineEdit*>())
            if (e->alignment() & Qt::AlignRight)
                return e;
        return nullptr;
    }
    // Lets the probe's outcome come in, as the window's loop would.
    void settle() { QTRY_VERIFY(!dialog->probeRunning()); }
    // The window on the fake mounts, with their names read from devices.
    void openWithNames(GatedVolumeNames& devices)
    {
        // The window from init goes first, so that two windows do not share one file system, whose
        // record of calls could not tell their probes apart.
        dialog.reset();
        KeepAliveDialog::Engine engine;
        engine.fileSystem = fs.get();
        engine.clock = &clock;
        // The names the window has gathered so far are passed on to the entries here, whereas the
        // lambda in init ignores them and uses a fixed set.
        engine.driveList = [this](const keepalive::VolumeNames& names) {
            return keepalive::driveEntries(fs->mountTable, names);
        };
        engine.volumeName = devices.source();
        dialog = std::make_unique<KeepAliveDialog>(engine);
        dialog->show();
    }
    // The window on the machine's own file system, with an empty list.
    KeepAliveDialog::Engine realEngine(keepalive::SystemFileSystem& real)
    {
        // The engine keeps the address of real, so a caller must declare real before its window.
        // With no entries to choose from, each test types its own path.
        KeepAliveDialog::Engine engine;
        engine.fileSystem = &real;
        engine.clock = &clock;
        engine.driveList = [](const keepalive::VolumeNames&) { return std::vector<std::string>{}; };
        return engine;
    }
    // Counts probes by the file each one opens; rfind from position 0 tests for the prefix "open".
    // A probe that gives up before it opens a file is not counted, which the tests on missing
    // drives rely on.
    int probes() const { return int(std::ranges::count_if(fs->calls(), [](const std::string& c) { return c.rfind("open", 0) == 0; })); }

private slots:
    void init()
    {
        // A new file system for each test drops the calls, failures and gate state left by the one
        // before.
        fs = std::make_unique<GatedFileSystem>();
        // The clock stands at 09:05:07 until a test adds seconds to it, so status texts and probe
        // file names can be compared exactly.
        clock.reading = k090507;
        // In mount order: "/" first, as nothing is reached below a later mount of it.
        fs->mountTable = {{"/", "/dev/sda1", "ext4"}, {"/media/dj/usb", "/dev/sdc1", "ext4"},
                         {"/media/dj/MUSIC", "/dev/sdb1", "exfat"}, {"/proc", "proc", "proc"}};
        // The label is given to the file system here and to the list in the lambda below, so both
        // know the stick by the same name.
        fs->volumes["/dev/sdb1"] = {"MUSIC", "exfat"};
        KeepAliveDialog::Engine engine;
        engine.fileSystem = fs.get();
        engine.clock = &clock;
        engine.driveList = [this](const keepalive::VolumeNames&) {
            return keepalive::driveEntries(fs->mountTable, FakeVolumeNames({{"/dev/sdb1", {"MUSIC", "exfat"}}}));
        };
        dialog = std::make_unique<KeepAliveDialog>(engine);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }
    void cleanup() { dialog.reset(); }

    void initialState()
    {
        QCOMPARE(dialog->windowTitle(), QString("VORN"));
        QCOMPARE(status()->text(), QString("Idle"));
        QCOMPARE(minutes()->text(), QString("3"));
        QCOMPARE(slider()->value(), 3);
        QCOMPARE(slider()->minimum(), 1);
        QCOMPARE(slider()->maximum(), 30);
        QCOMPARE(slider()->tickPosition(), QSlider::NoTicks);
        QVERIFY(button("Start Timer"));
        QVERIFY(status()->isReadOnly());
        QVERIFY(minutes()->isReadOnly());
        // The drive is taken from the field at Start, so it is still empty although an entry is
        // showing.
        QVERIFY(dialog->drive().isEmpty());
        // The list is sorted, so its positions differ from the mount table's: MUSIC is entry 1 but
        // mountTable[2], usb is entry 2 but mountTable[1]. /proc is left out, which makes three
        // entries of four mounts.
        const QStringList entries = {"/ [sda1, ext4]", "/media/dj/MUSIC/ [MUSIC, exfat]", "/media/dj/usb/ [sdc1, ext4]"};
        QCOMPARE(combo()->count(), entries.size());
        for (int i = 0; i < entries.size(); ++i)
            QCOMPARE(combo()->itemText(i), entries[i]);
        QCOMPARE(combo()->currentText(), entries[0]);
        QCOMPARE(QApplication::focusWidget(), button("Close"));
        QVERIFY(!(dialog->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
        // Equal limits mean that the window cannot be resized.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QVERIFY(!dialog->windowIcon().isNull());
    }

    void tabOrderSkipsHiddenControls()
    {
        // The walk begins at Close, which has the focus when the window opens, so six Tabs go once
        // round and end on Close again.
        const QList<QWidget*> expected = {status(), minutes(), slider(), button("Start Timer"), combo(), button("Close")};
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            // The combo box's line edit takes the focus for the combo box.
            QCOMPARE(focus == combo()->lineEdit() ? combo() : focus, next);
        }
        // Browse and one line edit exist but are hidden. Neither is in the expected order, so a
        // Tab that stopped on one of them would fail the loop above.
        QPushButton* browse = button("Browse");
        QVERIFY(browse && !browse->isVisible());
        int hiddenEdits = 0;
        for (QLineEdit* e : dialog->findChildren<QLineEdit*>())
            hiddenEdits += !e->isVisible();
        QCOMPARE(hiddenEdits, 1);
    }

    void sliderKeysMoveTheMinutesBox_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        // The slider starts at 3 and a page is five minutes: page up gives 3 + 5 = 8, while page
        // down would give -2 and stops at the minimum of 1.
        QTest::newRow("right") << int(Qt::Key_Right) << 4;
        QTest::newRow("left") << int(Qt::Key_Left) << 2;
        QTest::newRow("page up") << int(Qt::Key_PageUp) << 8;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << 1;
        QTest::newRow("home") << int(Qt::Key_Home) << 1;
        QTest::newRow("end") << int(Qt::Key_End) << 30;
    }
    void sliderKeysMoveTheMinutesBox()
    {
        QFETCH(int, key);
        QFETCH(int, expected);
        slider()->setFocus();
        QTest::keyClick(slider(), Qt::Key(key));
        QCOMPARE(slider()->value(), expected);
        // Home and End too: the box always shows what Start will use.
        QCOMPARE(minutes()->text(), QString::number(expected));
    }

    void startTickStop()
    {
        button("Start Timer")->click();
        settle();
        QCOMPARE(dialog->windowTitle(), QString("VORN - Running..."));
        QCOMPARE(status()->text(), QString("Drive checked at: 09:05:07"));
        QCOMPARE(dialog->drive(), QString("/ [sda1, ext4]"));
        // The entry "/ [sda1, ext4]" stands for the path "/", and the file name with the clock's
        // time follows it.
        QCOMPARE(dialog->tempFile(), QString("/VORN-090507.txt"));
        QVERIFY(button("Stop Timer"));
        QVERIFY(!slider()->isEnabled() && !combo()->isEnabled() && !button("Browse")->isEnabled());
        QVERIFY(dialog->keepAliveTimer().isActive());
        // The slider's 3 minutes are 180000 ms.
        QCOMPARE(dialog->keepAliveTimer().interval(), 3 * 60000);
        QCOMPARE(dialog->keepAliveTimer().timerType(), Qt::VeryCoarseTimer);
        // This probe belongs to Start itself; the first period has not yet passed.
        QCOMPARE(probes(), 1);

        // 180 seconds turn 09:05:07 into 09:08:07, so the new outcome can be told from Start's.
        clock.reading += 180;
        dialog->OnTimer(keepalive::KEEPALIVE_TIMER_ID);
        settle();
        QCOMPARE(status()->text(), QString("Drive checked at: 09:08:07"));
        QCOMPARE(probes(), 2);
        dialog->OnTimer(7); // not ours
        QCOMPARE(probes(), 2);

        button("Stop Timer")->click();
        QCOMPARE(dialog->windowTitle(), QString("VORN - Stopped..."));
        QCOMPARE(status()->text(), QString("Stopped..."));
        QVERIFY(button("Start Timer"));
        QVERIFY(slider()->isEnabled() && combo()->isEnabled() && button("Browse")->isEnabled());
        QVERIFY(!dialog->keepAliveTimer().isActive());
        // Stop sends no last probe.
        QCOMPARE(probes(), 2);
    }

    void periodIsTakenFromTheSlider_data()
    {
        QTest::addColumn<int>("position");
        QTest::newRow("1") << 1;
        QTest::newRow("17") << 17;
        QTest::newRow("30") << 30;
    }
    void periodIsTakenFromTheSlider()
    {
        QFETCH(int, position);
        slider()->setValue(position);
        button("Start Timer")->click();
        settle();
        // Position 17, for example, gives 1020000 ms. The slider is disabled during a run, so the
        // period read at Start holds until Stop.
        QCOMPARE(dialog->keepAliveTimer().interval(), position * 60000);
    }

    void startOnAMissingDriveStillRuns()
    {
        combo()->setCurrentIndex(1); // /media/dj/MUSIC
        // Once /proc is dropped, MUSIC is the last entry, at position 2. "/" stays mounted, so the
        // same path would now lie on the system disk, and that is where a probe must not go.
        fs->mountTable.pop_back();
        fs->mountTable.erase(fs->mountTable.begin() + 2); // unplugged
        button("Start Timer")->click();
        settle();
        QCOMPARE(status()->text(), QString("Error creating temp file"));
        // A missing drive does not keep the run from starting, so a later tick can find the drive
        // once it is back.
        QCOMPARE(dialog->windowTitle(), QString("VORN - Running..."));
        QVERIFY(dialog->keepAliveTimer().isActive());
        QCOMPARE(probes(), 0); // nothing touched beneath the vanished drive
    }

    void tickFindsTheDriveGone()
    {
        combo()->setCurrentIndex(1);
        button("Start Timer")->click();
        settle();
        QCOMPARE(status()->text(), QString("Drive checked at: 09:05:07"));
        // Entry 1 of the sorted list is position 2 of the mount table. Here the drive goes after a
        // good probe, so the tick has to look at the mounts again instead of relying on what Start
        // found.
        fs->mountTable.erase(fs->mountTable.begin() + 2);
        dialog->OnTimer(keepalive::KEEPALIVE_TIMER_ID);
        settle();
        QCOMPARE(status()->text(), QString("Error creating temp file"));
        QCOMPARE(dialog->windowTitle(), QString("VORN - Running..."));
    }

    // A typed mount point whose drive is unmounted under the run, its
    // directory left in place: no tick falls to the disk beneath.
    void typedMountPointNeverBecomesTheDiskBeneath()
    {
        // Both paths resolve to themselves whether or not anything is mounted there, as a
        // directory left in place does.
        fs->canonical["/media/dj/MUSIC"] = "/media/dj/MUSIC";
        fs->canonical["/media/dj/usb"] = "/media/dj/usb";
        // A bare path, without the closing slash and the bracketed part of a list entry; the probe
        // file's path below shows that the slash is added.
        combo()->setEditText("/media/dj/MUSIC");
        button("Start Timer")->click();
        settle();
        QCOMPARE(status()->text(), QString("Drive checked at: 09:05:07"));
        QCOMPARE(dialog->tempFile(), QString("/media/dj/MUSIC/VORN-090507.txt"));

        // Copied, because the erase on the next line destroys the entry in the table.
        const keepalive::MountEntry music = fs->mountTable[2];
        fs->mountTable.erase(fs->mountTable.begin() + 2);
        // Start's calls are dropped, so the comparison below sees those of this tick alone.
        fs->clearCalls();
        clock.reading += 180;
        dialog->OnTimer(keepalive::KEEPALIVE_TIMER_ID);
        settle();
        QCOMPARE(status()->text(), QString("Error creating temp file"));
        // An empty record means that the tick gave up before it touched a file. The failure does
        // not end the run, so the next tick tries again.
        QCOMPARE(fs->calls(), std::vector<std::string>{});

        // The mount returns at the end of the table, after /proc, so it must be found by its mount
        // point and not by its old position. Two steps of 180 seconds give 09:11:07.
        fs->mountTable.push_back(music);
        clock.reading += 180;
        dialog->OnTimer(keepalive::KEEPALIVE_TIMER_ID);
        settle();
        QCOMPARE(status()->text(), QString("Drive checked at: 09:11:07"));
        QCOMPARE(dialog->tempFile(), QString("/media/dj/MUSIC/VORN-091107.txt"));

        // Stop, then Start takes the text afresh.
        button("Stop Timer")->click();
        // The clock is not moved, so the time in the file name stays 091107 and the directory
        // alone shows that the text was read again.
        combo()->setEditText("/media/dj/usb");
        button("Start Timer")->click();
        settle();
        QCOMPARE(dialog->tempFile(), QString("/media/dj/usb/VORN-091107.txt"));
    }

    // Texts that name no drive that is there: a cleared field, a relative
    // name, a mount point fstab names while its stick is out. Start runs, and
    // no probe lands in the working directory or on the disk beneath.
    void textThatIsNoDriveProbesNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("cleared field") << QString();
        QTest::newRow("relative name") << QStringLiteral("Sets");
        QTest::newRow("fstab point without its stick") << QStringLiteral("/mnt/stick");
        QTest::newRow("a directory under it") << QStringLiteral("/mnt/stick/Sets");
    }
    void textThatIsNoDriveProbesNothing()
    {
        QFETCH(QString, text);
        // /mnt/stick is declared as a mount point but is not in the mount table. It and the
        // directory under it still resolve, so a probe is not turned away merely because the path
        // is missing.
        fs->declared = {"/mnt/stick"};
        fs->canonical["/mnt/stick"] = "/mnt/stick";
        fs->canonical["/mnt/stick/Sets"] = "/mnt/stick/Sets";
        combo()->setEditText(text);
        button("Start Timer")->click();
        settle();
        QCOMPARE(status()->text(), QString("Error creating temp file"));
        QCOMPARE(dialog->windowTitle(), QString("VORN - Running..."));
        QCOMPARE(fs->calls(), std::vector<std::string>{});
    }

    // The same on a real tmpfs: nothing lands in the directory beneath it.
    void realDriveUnmountedUnderTheRun()
    {
        if (geteuid() != 0)
            QSKIP("needs root to mount a scratch tmpfs");
        QTemporaryDir dir(QDir::tempPath() + "/nv-window-XXXXXX");
        QVERIFY(dir.isValid());
        const QByteArray path = QFile::encodeName(dir.path());
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, "size=1m") != 0)
            QSKIP("cannot mount a tmpfs here");
        // Declared after dir and before the window, so it runs once the window is gone and before
        // the directory is removed, also when a failed check leaves the test early. MNT_DETACH
        // takes the mount off the path even while something still uses it.
        struct Unmount {
            QByteArray path;
            ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
        } unmountAtEnd{path};

        keepalive::SystemFileSystem real;
        KeepAliveDialog window(realEngine(real));
        window.show();
        control<QComboBox>(window)->setEditText(dir.path());
        control<QPushButton>(window, "Start Timer")->click();
        QTRY_VERIFY(!window.probeRunning());
        const QLineEdit* box = window.findChildren<QLineEdit*>().at(0);
        QCOMPARE(box->text(), QString("Drive checked at: 09:05:07"));

        // A plain umount is refused while a file on the mount is open, so it has to follow the
        // wait for the probe's end.
        QCOMPARE(::umount(path.constData()), 0);
        window.OnTimer(keepalive::KEEPALIVE_TIMER_ID);
        QTRY_VERIFY(!window.probeRunning());
        QCOMPARE(box->text(), QString("Error creating temp file"));
        // With the tmpfs off, this lists the directory beneath it. Hidden is among the filters, so
        // a file whose name starts with a dot would count as well.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});

        QCOMPARE(::mount("tmpfs", path.constData(), "tmpfs", 0, "size=1m"), 0);
        // One minute later, so the text 09:06:07 cannot be left over from Start.
        clock.reading += 60;
        window.OnTimer(keepalive::KEEPALIVE_TIMER_ID);
        QTRY_VERIFY(!window.probeRunning());
        QCOMPARE(box->text(), QString("Drive checked at: 09:06:07"));
        // Now the tmpfs itself is listed: the probe succeeded and took its file away again.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
    }

    // Two sticks labelled MUSIC mounted in turn at one path, as udisks
    // mounts them when they are swapped: the one chosen at Start is probed,
    // the other one is never written, not even the probe file, and the
    // status box says the probe failed; the chosen one back, under another
    // /dev name, is probed again.
    void realStickSwappedUnderTheRun_data()
    {
        QTest::addColumn<QString>("type");
        for (const char* type : {"ext4", "exfat", "ntfs"})
            QTest::newRow(type) << type;
    }
    void realStickSwappedUnderTheRun()
    {
        QFETCH(QString, type);
        if (const std::string why = LoopDevice::unavailableReason(type.toStdString()); !why.empty())
            QSKIP(why.c_str());
        TwoSticks sticks(type.toStdString());
        QVERIFY2(sticks.error().empty(), sticks.error().c_str());
        // The run starts on a; b is the stick that takes its place.
        LoopDevice& a = *sticks.a;
        LoopDevice& b = *sticks.b;
        const std::string music = sticks.music();

        keepalive::SystemFileSystem real;
        KeepAliveDialog window(realEngine(real));
        window.show();
        const QLineEdit* box = window.findChildren<QLineEdit*>().at(0);
        // Each tick moves the clock on by a minute, which dates every outcome: Start at 09:05:07,
        // the tick on the wrong stick at 09:06:07 and the one after the return at 09:07:07.
        const auto tick = [&] {
            clock.reading += 60;
            window.OnTimer(keepalive::KEEPALIVE_TIMER_ID);
        };
        // The whole entry is typed, label and type included. Both sticks fit this text, so the
        // text alone cannot tell the window which of them it started on.
        control<QComboBox>(window)->setEditText(QString::fromStdString(music + "/ [MUSIC, ") + type + "]");
        control<QPushButton>(window, "Start Timer")->click();
        QTRY_VERIFY(!window.probeRunning());
        QCOMPARE(box->text(), QString("Drive checked at: 09:05:07"));

        QVERIFY2(b.mountAt(music), b.error().c_str());
        ::sync();
        // Read after the sync, so that writes still pending from mounting b are done and are not
        // counted against the tick.
        const long bWrites = b.writesCompleted();
        tick();
        QTRY_VERIFY(!window.probeRunning());
        QCOMPARE(box->text(), QString("Error creating temp file"));
        // Not even the probe file was made there: nothing reached its device.
        QCOMPARE(b.writesCompleted(), bWrites);

        // b must leave the path before a comes back to it. The tick after that succeeds in the
        // same run, without a new Start.
        b.unmount();
        QVERIFY2(a.replug(), a.error().c_str());
        tick();
        QTRY_VERIFY(!window.probeRunning());
        QCOMPARE(box->text(), QString("Drive checked at: 09:07:07"));
        a.unmount();
    }

    void fileErrorAtStartShowsTheBoxAndChangesNothing()
    {
        // The failure comes at the write, when the probe file has already been made, so this is a
        // file error and not a missing drive.
        fs->failures["write"] = FakeFileSystem::error(ENOSPC);
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The box runs an event loop of its own, so it has to be read and closed from inside that
        // loop. Without accept the test would stay in it.
        ModalWatcher watcher(dialog.get(), [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->accept();
        });
        button("Start Timer")->click();
        settle();
        QCOMPARE(watcher.opened, 1);
        QCOMPARE(caption, QCoreApplication::applicationName());
        QCOMPARE(text, QString("Disk full while accessing /VORN-090507.txt."));
        QCOMPARE(icon, QMessageBox::Critical);
        // Title, status and timer are as they were before the click. A missing drive lets the run
        // start, but a file error during Start's probe does not.
        QCOMPARE(dialog->windowTitle(), QString("VORN"));
        QCOMPARE(status()->text(), QString("Idle"));
        QVERIFY(button("Start Timer"));
        QVERIFY(!dialog->keepAliveTimer().isActive());
        QVERIFY(slider()->isEnabled());
    }

    void fileErrorOnATickKeepsCheckingAndRunning()
    {
        button("Start Timer")->click();
        settle();
        // Set after Start's probe has ended well, so that the failure strikes a tick of a running
        // timer.
        fs->failures["remove"] = FakeFileSystem::error(EACCES);
        QString text;
        QString statusWhileOpen;
        ModalWatcher watcher(dialog.get(), [&](QWidget* w) {
            text = qobject_cast<QMessageBox*>(w)->text();
            // Read while the box is open, because the value afterwards could not show what the
            // user saw behind it.
            statusWhileOpen = status()->text();
            qobject_cast<QMessageBox*>(w)->accept();
        });
        dialog->OnTimer(keepalive::KEEPALIVE_TIMER_ID);
        settle();
        QCOMPARE(watcher.opened, 1);
        // The beginning is enough here: a sentence about the file left on the drive follows it, as
        // the "removal refused" row further down shows.
        QVERIFY(text.startsWith("Access to /VORN-090507.txt was denied."));
        QCOMPARE(statusWhileOpen, QString("Checking drive status..."));
        QCOMPARE(status()->text(), QString("Checking drive status..."));
        QCOMPARE(dialog->windowTitle(), QString("VORN - Running..."));
        QVERIFY(dialog->keepAliveTimer().isActive());
    }

    void ticksGoOnWhileTheErrorBoxIsOpen()
    {
        // With a minute of 50 ms and the slider at 1, a tick comes every 50 ms.
        dialog->setMinuteLength(50);
        slider()->setValue(1);
        button("Start Timer")->click();
        settle();
        fs->failures["write"] = FakeFileSystem::error(EIO);
        int probesWhileOpen = 0;
        ModalWatcher watcher(dialog.get(), [&](QWidget* w) {
            // The failure is lifted, so the ticks that follow can succeed. The wait below runs
            // inside the box's own loop, so three more probes there prove that an open box holds
            // back neither the timer nor the probes.
            fs->failures.clear();
            const int before = probes();
            QTRY_VERIFY(probes() >= before + 3);
            probesWhileOpen = probes() - before;
            qobject_cast<QMessageBox*>(w)->accept();
        });
        // A single box was opened, although ticks went on beneath it.
        QTRY_COMPARE(watcher.opened, 1);
        QVERIFY(probesWhileOpen >= 3);
        QTRY_COMPARE(status()->text().left(17), QString("Drive checked at:"));
    }

    void oneErrorBoxAtATime_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("err");
        QTest::addColumn<QString>("line");
        QTest::newRow("write refused") << "write" << ENOSPC << "Disk full while accessing /VORN-090507.txt.";
        QTest::newRow("removal refused")
            << "remove" << EACCES
            << "Access to /VORN-090507.txt was denied.  "
               "The probe file /VORN-090507.txt could not be removed and stays on the drive.";
    }
    // Every tick fails after the file was made. While the box is open, three
    // ticks probe and report in the status box; once it is closed, the next
    // failure opens a box again.
    void oneErrorBoxAtATime()
    {
        QFETCH(QString, op);
        QFETCH(int, err);
        QFETCH(QString, line);
        button("Start Timer")->click();
        settle();
        // The failure stays set to the end of the test, so every tick from here on fails.
        fs->failures[op.toStdString()] = FakeFileSystem::error(err);

        // The steps of the test, which the poll below moves along: three ticks under the first
        // box, its closing, one more tick, and the closing of the second box.
        enum Phase { FirstBox, Closed, SecondBox, Done } phase = FirstBox;
        int mostOpen = 0;
        // A QPointer turns null when its box is deleted, so a later box that happens to get the
        // same address still counts as a new one.
        QList<QPointer<QMessageBox>> seen;
        int ticksInBox = 0;
        bool lineInBox = false;
        QTimer poll;
        // Runs in whichever box's loop is innermost, and never waits there.
        connect(&poll, &QTimer::timeout, this, [&] {
            QList<QMessageBox*> open;
            for (QMessageBox* box : dialog->findChildren<QMessageBox*>())
                if (box->isVisible())
                    open << box;
            // Two boxes visible in one round of the poll would raise this to 2, and the check at
            // the end would fail.
            mostOpen = std::max(mostOpen, int(open.size()));
            for (QMessageBox* box : open)
                if (!seen.contains(box))
                    seen << box;
            const bool idle = !dialog->probeRunning();
            lineInBox |= !open.isEmpty() && status()->text() == line;
            switch (phase) {
            case FirstBox:
                // A tick that comes during a probe is skipped, so each of the three has to wait
                // for the one before; otherwise three ticks would not make three probes.
                if (open.isEmpty() || !idle)
                    break;
                if (ticksInBox < 3) {
                    ++ticksInBox;
                    dialog->OnTimer(keepalive::KEEPALIVE_TIMER_ID);
                    break;
                }
                for (QMessageBox* box : open)
                    box->accept();
                phase = Closed;
                break;
            case Closed:
                // The box must be gone and the probe ended before the next tick, so that the tick
                // is not skipped and its failure is free to open a box.
                if (open.isEmpty() && idle) {
                    dialog->OnTimer(keepalive::KEEPALIVE_TIMER_ID);
                    phase = SecondBox;
                }
                break;
            case SecondBox:
                if (!open.isEmpty()) {
                    for (QMessageBox* box : open)
                        box->accept();
                    phase = Done;
                }
                break;
            case Done:
                break;
            }
        });
        // The boxes that the ticks lead to are closed by this poll, so it has to be running before
        // the first tick.
        poll.start(5);
        dialog->OnTimer(keepalive::KEEPALIVE_TIMER_ID);
        QTRY_VERIFY_WITH_TIMEOUT(phase == Done, 30000);
        QTRY_VERIFY(!dialog->probeRunning());
        poll.stop();

        QCOMPARE(ticksInBox, 3);
        QCOMPARE(mostOpen, 1);
        QVERIFY2(lineInBox, "the status box showed the failure in one line while the box was open");
        QCOMPARE(seen.size(), 2); // the first box, and the one after it was closed
        // 1 for Start, 1 for the tick that opened the first box, 3 under it and 1 after it was
        // closed. With any tick skipped, the sum would fall short.
        QCOMPARE(probes(), 6);
        QCOMPARE(status()->text(), QString("Checking drive status..."));
        QCOMPARE(dialog->windowTitle(), QString("VORN - Running..."));
    }

    // The ticks keep Start's schedule: a tick's probe that took half a period
    // does not push the next tick back by its time.
    void aSlowProbeDoesNotMoveTheSchedule()
    {
        const int periodMs = 4000;
        // The slider at 1 makes the period one minute of 4000 ms, long enough for half of it to be
        // told apart from delays of the machine.
        dialog->setMinuteLength(periodMs);
        slider()->setValue(1);
        button("Start Timer")->click();
        settle();
        const QTimer& timer = dialog->keepAliveTimer();
        // Counts the timer's own signals, to tell later whether another tick came in between.
        QSignalSpy ticks(&timer, &QTimer::timeout);
        fs->shut();
        QTRY_VERIFY_WITH_TIMEOUT(fs->held(), 10 * periodMs); // the first tick's probe waits
        // The timer runs on while the gate holds the probe. Waiting until at most 2000 ms are left
        // makes the probe take half a period or more.
        QTRY_VERIFY_WITH_TIMEOUT(timer.remainingTime() <= periodMs / 2, 10 * periodMs);
        // A timer started anew at the probe's end would show about 4000 ms, against at most 2000
        // noted here; one that was left alone can have no more than this.
        const int leftAtRelease = timer.remainingTime();
        const int ticksAtRelease = ticks.count();
        fs->open();
        settle();
        // A machine too busy to end the probe before the next tick proves nothing.
        if (ticks.count() == ticksAtRelease)
            QVERIFY2(timer.remainingTime() <= leftAtRelease,
                     qPrintable(QString("%1 ms left before the probe ended, %2 after")
                                    .arg(leftAtRelease)
                                    .arg(timer.remainingTime())));
    }

    // A drive that does not answer holds up neither the window nor Close,
    // and its probe runs once at a time.
    void aWaitingProbeHoldsNothingUp()
    {
        // Shut before the click, so that Start's probe is certain to be held.
        fs->shut();
        button("Start Timer")->click();
        // This blocks the window's own thread, so it can return because the probe runs on another
        // one.
        fs->waitUntilHeld();
        button("Start Timer")->click(); // refused: Start's probe still waits
        QTRY_COMPARE(status()->text(), QString("Checking drive status..."));
        // The title, the button and the timer change when the first outcome arrives, so a held
        // Start does not look like a run yet.
        QCOMPARE(dialog->windowTitle(), QString("VORN"));
        QVERIFY(button("Start Timer"));
        QVERIFY(!dialog->keepAliveTimer().isActive());
        fs->open();
        QTRY_COMPARE(dialog->windowTitle(), QString("VORN - Running..."));
        QCOMPARE(status()->text(), QString("Drive checked at: 09:05:07"));
        QVERIFY(dialog->keepAliveTimer().isActive());
        // Two clicks made one probe: the second was refused and not kept for later.
        QCOMPARE(probes(), 1);

        fs->shut();
        // The clock goes to 09:08:07 for the tick that is about to be held.
        clock.reading += 180;
        dialog->OnTimer(keepalive::KEEPALIVE_TIMER_ID);
        fs->waitUntilHeld();
        dialog->OnTimer(keepalive::KEEPALIVE_TIMER_ID); // skipped, not queued
        QCOMPARE(status()->text(), QString("Checking drive status..."));
        fs->open();
        settle();
        QCOMPARE(status()->text(), QString("Drive checked at: 09:08:07"));
        QCOMPARE(probes(), 2); // a queued tick would have run once the drive answered

        // Stop while a tick's probe waits, then Start: a new run with a probe
        // of its own; the old probe's outcome is dropped.
        fs->shut();
        // 09:09:07 marks the probe that Stop is going to abandon.
        clock.reading += 60;
        dialog->OnTimer(keepalive::KEEPALIVE_TIMER_ID);
        fs->waitUntilHeld();
        button("Stop Timer")->click();
        QCOMPARE(status()->text(), QString("Stopped..."));
        // 09:10:07 marks the new run, so the two outcomes can be told apart by their times.
        clock.reading += 60;
        button("Start Timer")->click();
        // The opens so far are Start, one tick, the tick still held, and this new Start. The new
        // run does not wait for the abandoned probe, so two are held at once and opening the gate
        // lets both go.
        QTRY_COMPARE(probes(), 4);
        fs->open();
        settle();
        QCOMPARE(dialog->windowTitle(), QString("VORN - Running..."));
        // The abandoned probe would have put 09:09:07 here, whichever of the two ended last.
        QCOMPARE(status()->text(), QString("Drive checked at: 09:10:07"));
        QCOMPARE(dialog->tempFile(), QString("/VORN-091007.txt"));
        // The dropped probe ends too, before the gate shuts again.
        QTRY_COMPARE(int(std::ranges::count(fs->calls(), "remove /VORN-090907.txt")), 1);

        fs->shut();
        clock.reading += 60;
        dialog->OnTimer(keepalive::KEEPALIVE_TIMER_ID);
        fs->waitUntilHeld();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        // The window is destroyed with its probe still held. The gate is opened by this same
        // thread on a later line, so a destructor that waited for the probe would never return.
        dialog.reset();
        // Left alone, the probe still ends and removes its file.
        fs->open();
        QTRY_COMPARE(int(std::ranges::count(fs->calls(), "remove /VORN-091107.txt")), 1);
        // Every probe of the test, the abandoned ones included, has removed its file. The probe
        // uses fs after the window has gone, so fs must outlive it as well.
        QVERIFY(fs->files().empty());
    }

    // A tick that fired just before Stop and waited in the queue: handled
    // after Stop, it does nothing, and the next Start probes at once.
    void aTickQueuedBeforeStopDoesNothing()
    {
        button("Start Timer")->click();
        settle();
        QCOMPARE(probes(), 1);
        // With the gate shut, a probe started by the late tick would stay running, and the check
        // of probeRunning below would catch it.
        fs->shut();
        clock.reading += 180;
        // The timer fires; its tick waits in the queue while Stop is clicked.
        QVERIFY(QMetaObject::invokeMethod(const_cast<QTimer*>(&dialog->keepAliveTimer()), "timeout",
                                          Qt::DirectConnection));
        // No event loop has run since the signal, so the click is handled before the tick that was
        // queued ahead of it.
        button("Stop Timer")->click();
        QCoreApplication::sendPostedEvents(); // the queued tick
        QCOMPARE(dialog->windowTitle(), QString("VORN - Stopped..."));
        QCOMPARE(status()->text(), QString("Stopped..."));
        QVERIFY(!dialog->probeRunning());
        QCOMPARE(probes(), 1);

        button("Start Timer")->click();
        // The gate is still shut, so the count shows that Start's probe sets out at once. A probe
        // left by the late tick would have made Start refuse.
        QTRY_COMPARE(probes(), 2);
        fs->open();
        QTRY_COMPARE(dialog->windowTitle(), QString("VORN - Running..."));
        QCOMPARE(status()->text(), QString("Drive checked at: 09:08:07"));
    }

    // Names are read on workers: a device that does not answer keeps its
    // bare name and holds up neither the window nor Start; the others fill in
    // without touching what the user typed and selected.
    void namesFillInWithoutHoldingAnythingUp()
    {
        dialog.reset();
        auto devices = std::make_shared<GatedVolumeNames>(std::map<std::string, keepalive::VolumeName>{
            {"/dev/sda1", {"SYSTEM", "ext4"}}, {"/dev/sdb1", {"MUSIC", "exfat"}}, {"/dev/sdc1", {"STICK", "vfat"}}});
        // These two devices do not answer until they are let go; /dev/sdc1 can be read right away.
        devices->hold("/dev/sda1");
        devices->hold("/dev/sdb1");
        // The probe asks the file system for the same names the list shows.
        fs->volumes = {{"/dev/sda1", {"SYSTEM", "ext4"}}, {"/dev/sdb1", {"MUSIC", "exfat"}},
                       {"/dev/sdc1", {"STICK", "vfat"}}};
        openWithNames(*devices);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const auto items = [this] {
            QStringList list;
            for (int i = 0; i < combo()->count(); ++i)
                list << combo()->itemText(i);
            return list;
        };
        // A held device is listed by the last part of its path and the type from the mount table,
        // sda1 and ext4; STICK and vfat for the third entry come from the read.
        QTRY_COMPARE(items(), QStringList({"/ [sda1, ext4]", "/media/dj/MUSIC/ [sdb1, exfat]",
                                          "/media/dj/usb/ [STICK, vfat]"}));
        QCOMPARE(combo()->currentText(), QString("/ [sda1, ext4]"));

        // The entry chosen at start follows its name while nobody changed the field.
        devices->letGo("/dev/sda1");
        QTRY_COMPARE(combo()->currentText(), QString("/ [SYSTEM, ext4]"));
        QCOMPARE(combo()->currentIndex(), 0);

        // Start while a name is still being read.
        button("Start Timer")->click();
        // The probe ends while /dev/sdb1 is still held, so Start does not depend on a complete
        // list.
        settle();
        QCOMPARE(status()->text(), QString("Drive checked at: 09:05:07"));
        button("Stop Timer")->click();

        // The entry still being read is chosen and typed over: the text, its
        // cursor and selection, and the chosen entry stay as they are.
        combo()->setCurrentIndex(1);
        QLineEdit* field = combo()->lineEdit();
        field->setText("/media/dj/MU");
        field->setSelection(9, -3); // "/dj", the cursor at its start
        devices->letGo("/dev/sdb1");
        QTRY_COMPARE(combo()->itemText(1), QString("/media/dj/MUSIC/ [MUSIC, exfat]"));
        QCOMPARE(field->text(), QString("/media/dj/MU"));
        QCOMPARE(field->selectedText(), QString("/dj"));
        QCOMPARE(field->cursorPosition(), 6);
        QCOMPARE(combo()->currentIndex(), 1);
        // One read was enough: the names of the other devices arriving did not set off a second
        // read of the one still held.
        QCOMPARE(devices->reads("/dev/sdb1"), 1);
    }

    // Names that come in after the user or the mounts changed something: the
    // field stays on the drive it showed, and the list shows each stick's
    // own label.
    void lateNamesKeepTheFieldOnItsDrive_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("list");
        const QString music = "/media/dj/MUSIC/ [MUSIC, exfat]", usb = "/media/dj/usb/ [STICK, vfat]";
        QTest::newRow("the user clears the field") << "clear" << "" << QStringList{music, usb};
        // Audio sorts before MUSIC, so the chosen drive moves from index 0 to 1, and an update
        // that kept the index would leave the field on another drive.
        QTest::newRow("a mount that sorts earlier comes first")
            << "mount" << music << QStringList{"/media/dj/Audio/ [AUDIO, ext4]", music, usb};
        // One mount comes and one goes, so the list has two entries before and after; comparing
        // counts would miss the change.
        QTest::newRow("and another goes, the count unchanged")
            << "mount, unmount" << music << QStringList{"/media/dj/Audio/ [AUDIO, ext4]", music};
        // The list takes the new label and type, but the field keeps the text it showed before the
        // stick was pulled.
        QTest::newRow("re-plugged with a new label")
            << "replug" << music << QStringList{"/media/dj/MUSIC/ [DJ SET, vfat]", usb};
    }
    void lateNamesKeepTheFieldOnItsDrive()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, field);
        QFETCH(QStringList, list);
        const auto items = [this] {
            QStringList all;
            for (int i = 0; i < combo()->count(); ++i)
                all << combo()->itemText(i);
            return all;
        };
        auto devices = std::make_shared<GatedVolumeNames>(std::map<std::string, keepalive::VolumeName>{
            {"/dev/sdb1", {"MUSIC", "exfat"}}, {"/dev/sdc1", {"STICK", "vfat"}}, {"/dev/sdd1", {"AUDIO", "ext4"}}});
        devices->hold("/dev/sdb1");
        devices->hold("/dev/sdc1");
        // MUSIC is last in this table though first in the sorted list. The re-plugging below takes
        // it from the back, and the unmounting takes usb from the front.
        fs->mountTable = {{"/media/dj/usb", "/dev/sdc1", "ext4"}, {"/media/dj/MUSIC", "/dev/sdb1", "exfat"}};
        openWithNames(*devices);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(items(), QStringList({"/media/dj/MUSIC/ [sdb1, exfat]", "/media/dj/usb/ [sdc1, ext4]"}));
        // The first entry is chosen at opening, with the device name in place of the label that is
        // still being read.
        QCOMPARE(combo()->currentText(), QString("/media/dj/MUSIC/ [sdb1, exfat]"));

        if (meanwhile == "clear")
            combo()->lineEdit()->clear();
        // Both "mount" and "mount, unmount" begin this way, so Audio is added in two rows; the
        // test on the ending below picks out the second.
        if (meanwhile.startsWith("mount")) // not seen by the list yet
            fs->mountTable.push_back({"/media/dj/Audio", "/dev/sdd1", "ext4"});
        if (meanwhile.endsWith("unmount"))
            fs->mountTable.erase(fs->mountTable.begin()); // the usb stick
        // One name after the other, each into the list before the next.
        devices->letGo("/dev/sdb1");
        QTRY_VERIFY_WITH_TIMEOUT(items().contains("/media/dj/MUSIC/ [MUSIC, exfat]"), 30000);
        if (meanwhile == "replug") {
            // A copy, as pop_back destroys the entry while its mount point and device are needed
            // again.
            const keepalive::MountEntry stick = fs->mountTable.back();
            fs->mountTable.pop_back();
            // Refreshed between the two changes, so that the window sees the stick go and then
            // come back. Done in one step, the same device at the same path would look like a
            // single change.
            dialog->refreshDriveList();
            devices->put("/dev/sdb1", {"DJ SET", "vfat"});
            fs->mountTable.push_back({stick.mountPoint, stick.device, "vfat"});
            dialog->refreshDriveList();
        }
        // The second name arrives after the change, so this last update of the list must leave the
        // field alone too.
        devices->letGo("/dev/sdc1");
        QTRY_COMPARE_WITH_TIMEOUT(items(), list, 30000);
        QCOMPARE(combo()->lineEdit()->text(), field);
    }

    // Escape ends the window while a device does not answer.
    void escapeWhileANameIsBeingRead()
    {
        dialog.reset();
        auto devices = std::make_shared<GatedVolumeNames>(
            std::map<std::string, keepalive::VolumeName>{{"/dev/sda1", {"SYSTEM", "ext4"}}});
        devices->hold("/dev/sda1");
        openWithNames(*devices);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Waits until the read has really begun; an Escape before that would not test closing
        // during a read.
        QVERIFY(devices->waitUntilHeld("/dev/sda1"));
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        dialog.reset();
        devices->letGo("/dev/sda1"); // the read that ends after the window wakes nothing
        // The window's side holds shares of devices as well. The count returns to 1 once the
        // window and the read that outlived it have let theirs go, so the wait ends with the
        // worker done.
        QTRY_COMPARE(devices.use_count(), 1L);
    }

    void closingEndsTheDialog_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("titleAfter");
        // Close, Escape and the close box give Rejected, Enter gives Accepted. The title stays as
        // it was in every row, so none of these ways goes through Stop.
        QTest::newRow("close button, idle") << "close" << false << int(QDialog::Rejected) << "VORN";
        QTest::newRow("close button, running") << "close" << true << int(QDialog::Rejected) << "VORN - Running...";
        QTest::newRow("escape") << "escape" << true << int(QDialog::Rejected) << "VORN - Running...";
        QTest::newRow("close box") << "closebox" << true << int(QDialog::Rejected) << "VORN - Running...";
        QTest::newRow("enter on the status box") << "enter" << true << int(QDialog::Accepted) << "VORN - Running...";
        QTest::newRow("enter on the drive list") << "enter-combo" << false << int(QDialog::Accepted) << "VORN";
    }
    void closingEndsTheDialog()
    {
        QFETCH(QString, how);
        QFETCH(bool, running);
        QFETCH(int, result);
        QFETCH(QString, titleAfter);
        if (running)
            button("Start Timer")->click();
        // Lets Start's probe end first, so the timer is running before the window closes; without
        // a run it passes straight through.
        settle();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        if (how == "close")
            button("Close")->click();
        else if (how == "escape")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (how == "closebox")
            dialog->close();
        else if (how == "enter") {
            // The focus is moved off the buttons, because Enter on a focused button presses that
            // button instead of ending the dialog.
            status()->setFocus();
            QTest::keyClick(status(), Qt::Key_Return);
        } else {
            combo()->setFocus();
            QTest::keyClick(combo()->lineEdit(), Qt::Key_Return);
        }
        QCOMPARE(finished.count(), 1);
        // The first argument of the finished signal is the dialog's result code.
        QCOMPARE(finished.at(0).at(0).toInt(), result);
        QCOMPARE(dialog->windowTitle(), titleAfter); // Enter does not Stop
        // Rejecting stops the timer, while accepting leaves it as it was. The "enter-combo" row
        // has no run, so no active timer is expected there either.
        QCOMPARE(dialog->keepAliveTimer().isActive(), how.startsWith("enter") && running);
    }

    void enterOnAFocusedButtonPressesIt()
    {
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        // The button takes the key for itself: the run starts and finished is not emitted, unlike
        // Enter on the status box or the drive list.
        button("Start Timer")->setFocus();
        QTest::keyClick(button("Start Timer"), Qt::Key_Return);
        settle();
        QCOMPARE(dialog->windowTitle(), QString("VORN - Running..."));
        QCOMPARE(finished.count(), 0);
    }

    void typedTextStopsAtTheFieldsWidth()
    {
        QLineEdit* field = combo()->lineEdit();
        field->clear();
        field->setFocus();
        // 200 wide letters cannot fit. How many do depends on the font and the style, so the
        // checks below use a range and compare the width in pixels, not a fixed count.
        QTest::keyClicks(field, QString(200, QLatin1Char('m')));
        QVERIFY(field->text().size() > 5);
        QVERIFY(field->text().size() < 200);
        QVERIFY(field->fontMetrics().horizontalAdvance(field->text()) < field->width());
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(combo()->count(), 3); // nothing typed is inserted
        QTest::keyClick(field, Qt::Key_Return);

        // A chosen entry shows whole, however wide.
        const QString wide = "/media/dj/a-very-long-mount-point-name-for-the-set/ [sdz9, ext4]";
        // The limit is for typing: text that comes from choosing an entry is not cut.
        combo()->addItem(wide);
        combo()->setCurrentIndex(combo()->count() - 1);
        QCOMPARE(combo()->currentText(), wide);
    }

    void sysCommandsOpenAboutByTheirHighBits_data()
    {
        QTest::addColumn<unsigned>("command");
        QTest::addColumn<bool>("opensAbout");
        // The lowest four bits do not count: 16, 17 and 31 all come to 16 without them, while 32
        // does not.
        QTest::newRow("16") << 16u << true;
        QTest::newRow("17") << 17u << true;
        QTest::newRow("31") << 31u << true;
        QTest::newRow("32") << 32u << false;
        QTest::newRow("SC_CLOSE") << 0xF060u << false;
        // 0xF030 has the bit worth 16 set, yet with its low bits cleared it is still 0xF030. The
        // whole remaining value must equal 16; testing that one bit would open About here.
        QTest::newRow("SC_MINIMIZE + 16") << 0xF030u << false;
    }
    void sysCommandsOpenAboutByTheirHighBits()
    {
        QFETCH(unsigned, command);
        QFETCH(bool, opensAbout);
        bool wasAbout = false;
        // About is modal and would keep OnSysCommand from returning, so the watcher notes its type
        // and closes it from inside its loop.
        ModalWatcher watcher(dialog.get(), [&](QWidget* w) {
            wasAbout = qobject_cast<AboutVORN*>(w) != nullptr;
            w->close();
        });
        dialog->OnSysCommand(command); // a modal About has come and gone when this returns
        QCOMPARE(watcher.opened, opensAbout ? 1 : 0);
        QCOMPARE(wasAbout, opensAbout);
        QVERIFY(dialog->isVisible());
    }

#ifndef Q_OS_WIN
    void contextMenuCarriesTheAboutItem()
    {
        QStringList items;
        bool aboutOpened = false;
        ModalWatcher aboutWatcher(dialog.get(), [&](QWidget* w) {
            aboutOpened = qobject_cast<AboutVORN*>(w) != nullptr;
            w->close();
        });
        // The menu runs a loop of its own inside sendEvent below, so this step is scheduled
        // beforehand and runs while the menu is open.
        QTimer::singleShot(20, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* a : menu->actions())
                items << (a->isSeparator() ? QString("-") : a->text());
            // The About item is the last action; making it active lets Return trigger it as a
            // user's key would.
            menu->setActiveAction(menu->actions().last());
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 200), dialog->mapToGlobal(QPoint(20, 200)));
        QApplication::sendEvent(dialog.get(), &event);
        QTRY_VERIFY(aboutOpened);
        // The separator stands before the item, so the order of the actions is checked along with
        // their texts.
        QCOMPARE(items, QStringList({"-", "&About Norvane..."}));
    }
#endif
};

// The class is declared with Q_OBJECT in this source file and not in a header, so the generated
// moc code has to be included after it.
QTEST_MAIN(TestKeepAliveDialog)
#include "tst_keepalivedialog.moc"
