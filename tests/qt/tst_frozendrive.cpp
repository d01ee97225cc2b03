// The window beside a real drive that stops answering: an exFAT drive whose
// exfat-fuse process is stopped.
#include "FrozenFuse.h"
#include "KeepAliveDialog.h"
#include "LoopDevice.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <memory>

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

        KeepAliveDialog::Engine engine;
        engine.driveList = [&] { return std::vector<std::string>{entry}; };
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
        QTRY_COMPARE(status->text(), QString("Checking drive status..."));
        QCOMPARE(dialog->windowTitle(), QString("VORN"));
        QVERIFY(!dialog->grab().isNull()); // it paints
        fuse.thaw();
        QTRY_COMPARE(dialog->windowTitle(), QString("VORN - Running..."));
        QVERIFY(status->text().startsWith("Drive checked at: "));

        // A tick on the frozen drive, and Escape ends the window.
        QVERIFY(fuse.freeze());
        dialog->OnTimer(keepalive::KEEPALIVE_TIMER_ID);
        QCOMPARE(status->text(), QString("Checking drive status..."));
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        QVERIFY(dialog->probeRunning());
        dialog.reset();

        // The probe it left still ends once the drive answers, and removes its file.
        fuse.thaw();
        QTRY_VERIFY(std::filesystem::is_empty(drive.mountPoint()));
    }
};

QTEST_MAIN(TestFrozenDrive)
#include "tst_frozendrive.moc"
