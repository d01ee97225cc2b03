#include "FakeFileSystem.h"
#include "KeepAliveDialog.h"
#include "ModalWatcher.h"
#include "SetClock.h"
#include "StatusAnnouncer.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <cerrno>
#include <memory>

namespace {

// The lines announced since the last take, as a reader is told them.
QStringList g_announced;

void noteAnnouncement(QAccessibleEvent* event)
{
    QAccessibleInterface* iface = event->accessibleInterface();
    if (event->type() == QAccessible::ObjectShow && iface && iface->role() == QAccessible::Notification)
        g_announced << iface->text(QAccessible::Name);
}

QStringList outcomes()
{
    QStringList lines = g_announced;
    lines.removeAll("Checking drive status...");
    return lines;
}

} // namespace

// Every status line reaches a screen reader as it comes, repeats and
// failures included: the same failure at every tick is said at every tick.
class TestStatusAnnouncer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As when a reader is running: the announcer makes nothing for nobody.
        QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
        QVERIFY(QAccessible::isActive());
        QAccessible::installUpdateHandler(noteAnnouncement);
    }
    void init() { g_announced.clear(); }

    void announcesEveryLine_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("the same line twice in a row")
            << QStringList{"Drive checked at: 09:05:07", "Drive checked at: 09:05:07"};
        QTest::newRow("a failure line") << QStringList{"Error creating temp file"};
        QTest::newRow("the same failure at every tick")
            << QStringList{"Error creating temp file", "Error creating temp file", "Error creating temp file"};
        QTest::newRow("a success after a failure")
            << QStringList{"Drive not responding", "Drive checked at: 09:08:07"};
        QTest::newRow("more lines than are kept readable")
            << QStringList{"Idle", "Checking...", "Drive checked at: 09:05:07", "Stopped...", "Checking...",
                           "Drive checked at: 09:08:07"};
    }
    void announcesEveryLine()
    {
        QFETCH(QStringList, lines);
        QLineEdit statusBox;
        statusBox.show();
        StatusAnnouncer announcer(&statusBox);
        for (const QString& line : lines)
            announcer.announce(line);
        QCOMPARE(g_announced, lines);
    }

    // The window's own outcomes: a tick that finds the same line as the one
    // before, and failures at tick after tick while the error box is open.
    // Each tick's "Checking drive status..." comes between them, and Start's
    // too when its probe takes a moment: left out here.
    void theWindowAnnouncesEveryOutcome()
    {
        FakeFileSystem fs;
        SetClock clock;
        KeepAliveDialog::Engine engine;
        engine.fileSystem = &fs;
        engine.clock = &clock;
        engine.driveList = [](const keepalive::VolumeNames&) { return std::vector<std::string>{"/ [sda1, ext4]"}; };
        KeepAliveDialog dialog(engine);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLineEdit* status = dialog.findChildren<QLineEdit*>().at(0);
        // A tick of the timer, and its outcome taken in once it has come.
        const auto tick = [&](qsizetype announcedAfter) {
            QVERIFY(QMetaObject::invokeMethod(const_cast<QTimer*>(&dialog.keepAliveTimer()), "timeout",
                                              Qt::DirectConnection));
            QTRY_COMPARE(outcomes().size(), announcedAfter);
        };

        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == "Start Timer")
                b->click();
        QTRY_COMPARE(outcomes().size(), 1);
        tick(2);
        QStringList expected{"Drive checked at: 09:05:07", "Drive checked at: 09:05:07"};
        QCOMPARE(outcomes(), expected);

        QString failure;
        ModalWatcher errorBox(&dialog, [&](QWidget* box) {
            // The box speaks for the first failure; the next two come to the status box.
            tick(3);
            failure = status->text();
            tick(4);
            fs.failures.clear();
            clock.reading += 180;
            tick(5);
            box->close();
        });
        fs.failures["write"] = FakeFileSystem::error(ENOSPC);
        clock.reading += 180;
        tick(2);
        QTRY_COMPARE(errorBox.opened, 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(failure, QString("Disk full while accessing /VORN-090807.txt."));
        expected << failure << failure << "Drive checked at: 09:11:07";
        QCOMPARE(outcomes(), expected);
    }
};

QTEST_MAIN(TestStatusAnnouncer)
#include "tst_statusannouncer.moc"
