/*
 * Checks that the window's drive list tracks the mounts while the text field and a running timer
 * stay with what the user chose. The first two tests use a fake mount table that both the window's
 * file system and its list read, so a test edits the table and then calls refreshDriveList itself.
 * The last one mounts a real tmpfs, needs root, and waits for the window to notice the change
 * unprompted. The window points into the fixture, so cleanup destroys it after each test, before
 * the next one replaces the fake.
 */
#include "FakeFileSystem.h"
#include "FakeVolumeNames.h"
#include "KeepAliveDialog.h"

#include "keepalive/DriveList.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/mount.h>
#include <unistd.h>

namespace {

QStringList items(QComboBox* combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// Matches the text shown at the moment of the call, and gives null when no button shows it. The
// callers use the result at once, so they must ask for a text that is showing.
QPushButton* button(QWidget& w, const QString& text)
{
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// A tmpfs mounted on a scratch directory, unmounted however the test ends.
// By the system calls, not mount(8): a child process started by QProcess's
// raw clone() stops ThreadSanitizer's runtime, and this test runs under it.
class ScratchMount {
public:
    ScratchMount() : m_dir(QStringLiteral("/tmp/nvhpXXXXXX")) {}
    // The destructor's body runs before m_dir is destroyed, so the tmpfs is off the directory when
    // QTemporaryDir removes it.
    ~ScratchMount() { unmount(); }
    bool mount()
    {
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, "size=1m") == 0;
        return m_mounted;
    }
    void unmount()
    {
        // The flag falls after the kernel has agreed, so an unmount refused as busy is tried again
        // by the destructor and one that worked is not repeated.
        if (m_mounted && ::umount2(QFile::encodeName(m_dir.path()).constData(), 0) == 0)
            m_mounted = false;
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace

class TestDriveListFollowsMounts : public QObject
{
    Q_OBJECT

private:
    // Declared before dialog and so destroyed after it, because the engine holds the address of fs
    // and the list lambda reads its mount table.
    FakeFileSystem fs;
    std::unique_ptr<KeepAliveDialog> dialog;
    QComboBox* combo() { return dialog->findChild<QComboBox*>(); }

    void openOnFakeMounts()
    {
        fs = FakeFileSystem();
        fs.mountTable = {{"/", "/dev/sda1", "ext4"}, {"/media/dj/usb", "/dev/sdc1", "ext4"}};
        KeepAliveDialog::Engine engine;
        engine.fileSystem = &fs;
        engine.driveList = [this](const keepalive::VolumeNames&) {
            return keepalive::driveEntries(fs.mountTable, FakeVolumeNames());
        };
        dialog = std::make_unique<KeepAliveDialog>(engine);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }

private slots:
    void cleanup() { dialog.reset(); }

    void theListFollowsTheFieldKeepsItsText_data()
    {
        QTest::addColumn<QString>("field"); // "" keeps the chosen first entry
        QTest::newRow("chosen") << "";
        // The typed text is the beginning of the entry that is about to appear, so a refresh that
        // completed it or matched it by prefix would be seen.
        QTest::newRow("typed") << "/media/dj/MUS";
    }
    void theListFollowsTheFieldKeepsItsText()
    {
        QFETCH(QString, field);
        openOnFakeMounts();
        QLineEdit* edit = combo()->lineEdit();
        if (!field.isEmpty()) {
            edit->setText(field);
            // QLineEdit::setText moves the cursor to the end, so a cursor at 3 shows whether a
            // refresh wrote the text again.
            edit->setCursorPosition(3);
        }
        const QString before = edit->text();
        const int cursor = edit->cursorPosition();

        fs.mountTable.push_back({"/media/dj/MUSIC", "/dev/sdb1", "exfat"});
        fs.mountTable.push_back({"/boot", "/dev/sda2", "ext4"});
        dialog->refreshDriveList();
        QCOMPARE(items(combo()), QStringList({"/ [sda1, ext4]", "/boot/ [sda2, ext4]", "/media/dj/MUSIC/ [sdb1, exfat]",
                                              "/media/dj/usb/ [sdc1, ext4]"}));
        QCOMPARE(edit->text(), before);
        QCOMPARE(edit->cursorPosition(), cursor);
        QCOMPARE(combo()->currentIndex(), field.isEmpty() ? 0 : -1);

        fs.mountTable.erase(fs.mountTable.begin()); // even the chosen one goes
        dialog->refreshDriveList();
        QCOMPARE(items(combo()), QStringList({"/boot/ [sda2, ext4]", "/media/dj/MUSIC/ [sdb1, exfat]",
                                              "/media/dj/usb/ [sdc1, ext4]"}));
        QCOMPARE(edit->text(), before);
    }

    void aRunningTimerKeepsProbingItsDrive()
    {
        openOnFakeMounts();
        combo()->setCurrentIndex(1); // /media/dj/usb
        button(*dialog, "Start Timer")->click();
        QTRY_VERIFY(!dialog->probeRunning());
        // The mount point with its slash has 14 characters and "VORN-" has 5; the time that
        // follows changes from run to run.
        QCOMPARE(dialog->tempFile().left(19), QString("/media/dj/usb/VORN-"));
        fs.mountTable.push_back({"/media/dj/MUSIC", "/dev/sdb1", "exfat"}); // sorts before it
        dialog->refreshDriveList();
        // Index 1 is now MUSIC and the usb stick is at 2, so a probe that went by position would
        // land on the other drive.
        QCOMPARE(combo()->count(), 3);
        dialog->OnTimer(keepalive::KEEPALIVE_TIMER_ID);
        QTRY_VERIFY(!dialog->probeRunning());
        QCOMPARE(dialog->drive(), QString("/media/dj/usb/ [sdc1, ext4]"));
        QCOMPARE(dialog->tempFile().left(19), QString("/media/dj/usb/VORN-"));
        QVERIFY(!combo()->isEnabled());
    }

    void aRealMountAppearsCanBeChosenAndProbedAndGoes()
    {
        if (geteuid() != 0)
            QSKIP("needs root to mount a scratch drive");
        // Declared before window, so the window is gone before the drive is unmounted.
        ScratchMount drive;
        KeepAliveDialog window; // the machine's own mounts and files
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* list = window.findChild<QComboBox*>();
        const QString entryStart = drive.path() + "/ [";
        const auto index = [&] {
            const QStringList all = items(list);
            for (int i = 0; i < all.size(); ++i)
                if (all[i].startsWith(entryStart))
                    return i;
            return -1;
        };
        QCOMPARE(index(), -1);
        if (!drive.mount())
            QSKIP("cannot mount a tmpfs here");

        // No timer: the mount table's own signal brings the entry in.
        QTRY_VERIFY(index() >= 0);
        const QStringList listed = items(list);
        QVERIFY(std::is_sorted(listed.begin(), listed.end(), [](const QString& a, const QString& b) {
            return keepalive::driveEntryLess(a.toStdString(), b.toStdString());
        }));

        list->setFocus();
        // Both loops are bounded by the number of entries, so a key that does not move the choice
        // fails the test instead of hanging it.
        for (int i = 0; i < list->count() && list->currentIndex() != 0; ++i)
            QTest::keyClick(list->lineEdit(), Qt::Key_Up);
        for (int i = 0; i < list->count() && list->currentIndex() != index(); ++i)
            QTest::keyClick(list->lineEdit(), Qt::Key_Down);
        QCOMPARE(list->currentIndex(), index());

        button(window, "Start Timer")->click();
        QTRY_VERIFY(!window.probeRunning());
        QCOMPARE(window.tempFile().left(drive.path().size() + 6), drive.path() + "/VORN-");
        QVERIFY(window.findChildren<QLineEdit*>().at(0)->text().startsWith("Drive checked at: "));
        // Stopped first, so that no tick probes the drive while it is being unmounted.
        button(window, "Stop Timer")->click();

        drive.unmount();
        QTRY_COMPARE(index(), -1);
    }
};

QTEST_MAIN(TestDriveListFollowsMounts)
#include "tst_drivelistfollowsmounts.moc"
