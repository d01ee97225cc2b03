/*
 * Ties a CompanionRun to a status icon, its menu and the drive dialog. start() loads the choice
 * and builds the icon and menu before anything else, since showLines() uses both unchecked. The
 * run reports through two functions that only queue a call here: takeTold() passes on
 * notifications and new texts, and watchDrives() sets one timer for the next look. An accepted
 * dialog reloads the choice from its file and starts the run again with it.
 */
#include "LoginCompanion.h"

#include "AppIcon.h"
#include "ChooseDrivesDialog.h"
#include "DesktopNotifier.h"

#include "keepalive/Clock.h"
#include "keepalive/CompanionMenu.h"
#include "keepalive/MountedVolumes.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace keepalive;

LoginCompanion::LoginCompanion(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    // One shot only: each look decides when the next one is due, so nothing ticks between looks.
    m_watch.setSingleShot(true);
    // A coarse timer may be off by 5 percent, which on the longest wait of an hour is three
    // minutes.
    m_watch.setTimerType(Qt::PreciseTimer);
    connect(&m_watch, &QTimer::timeout, this, &LoginCompanion::watchDrives);
}

LoginCompanion::~LoginCompanion()
{
    // The run and its timer stop before the objects their calls would touch are deleted.
    stopDrives();
    delete m_dialog;
    // The icon goes before the menu, which it does not own: setContextMenu() leaves the menu to be
    // deleted here.
    delete m_icon;
    delete m_menu;
}

void LoginCompanion::start(bool openChoice)
{
    const ChoiceFile::Loaded loaded = m_parts.choice.load();
    m_choice = loaded.choice;
    // Kept beyond this method: the dialog shows it at each opening until a choice is accepted.
    m_problem = loaded.problem;
    if (!m_problem.isEmpty())
        std::fprintf(stderr, "norvane-signin: %s\n", qUtf8Printable(m_problem));
    m_menu = new QMenu;
    m_icon = new QSystemTrayIcon(appIcon());
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A click opens the menu, as on Windows; a host shows the menu itself on the context click.
        if (reason == QSystemTrayIcon::Trigger)
            m_menu->popup(QCursor::pos());
    });
    startDrives();
    m_icon->show();
    if (openChoice || m_choice.drives.empty() || !m_problem.isEmpty())
        chooseDrives();
}

void LoginCompanion::startDrives()
{
    // The locator holds its own copy of this pointer, so the file system lives as long as that
    // function does.
    const std::shared_ptr<FileSystem> fs = m_parts.fs;
    // Queued to this object, which stop() outlives: its events go with it.
    m_run.start(m_choice,
                {.fs = fs,
                 .clock = std::make_shared<SystemClock>(),
                 .seen = mountedVolumes(*fs),
                 .locator = [fs](const ChosenVolume& volume) { return mountedVolumeLocator(volume, fs); },
                 .told = [this] { QMetaObject::invokeMethod(this, &LoginCompanion::takeTold, Qt::QueuedConnection); },
                 .wake = [this] { QMetaObject::invokeMethod(this, &LoginCompanion::watchDrives, Qt::QueuedConnection); }});
    // Shown at once, so the icon has a tooltip and the menu has items before the first report
    // comes.
    showLines();
    watchDrives();
}

void LoginCompanion::stopDrives()
{
    m_run.stop();
    m_watch.stop();
}

void LoginCompanion::takeTold()
{
    for (const Notification& n : m_run.take())
        DesktopNotifier::notify(QString::fromStdString(n.title), QString::fromStdString(n.body));
    showLines();
    // A drive that answered is looked at again at its next turn: the look set
    // when its check began would wake the companion once more for nothing.
    watchDrives();
}

// Reached from the timer, from the run's wake call and after each report. Starting the timer again
// replaces the wait that was running, so at most one look is ever pending.
void LoginCompanion::watchDrives()
{
    const auto now = std::chrono::steady_clock::now();
    const auto next = m_run.watch(now);
    // With no next time the timer is left as it is: no new look is set, and one already set still
    // comes.
    if (!next)
        return;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - now).count();
    // A look that is overdue or less than a millisecond away waits 1 ms, so the timer never spins
    // at zero. One due in three hours is cut to 3,600,000 ms, which fits an int; the companion
    // then asks the run again after an hour.
    m_watch.start(int(std::clamp<long long>(wait, 1, 3600 * 1000)));
}

void LoginCompanion::showLines()
{
    m_icon->setToolTip(QString::fromStdString(tooltipText(m_run.lines())));
    const std::vector<CompanionMenuItem> items = companionMenu(m_run.lines(), "login");
    // The same items with new texts are changed where they are: a panel
    // holding the menu's layout presses an item by the id it was given.
    const QList<QAction*> actions = m_menu->actions();
    // An equal count is taken to mean the same commands in the same order, as only texts change
    // here, not connections or enabled states. Going from two drive lines to three changes the
    // count and leads to the rebuild below.
    if (std::size_t(actions.size()) == items.size()) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!actions[qsizetype(i)]->isSeparator())
                actions[qsizetype(i)]->setText(QString::fromStdString(items[i].text));
        return;
    }
    // Clearing deletes the menu's own actions and their connections with them, so no command is
    // connected twice.
    m_menu->clear();
    for (const CompanionMenuItem& item : items) {
        using Command = CompanionMenuItem::Command;
        if (item.command == Command::Separator) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(QString::fromStdString(item.text));
        switch (item.command) {
        case Command::DriveLine:
            // A drive line only reports, so it cannot be pressed.
            action->setEnabled(false);
            break;
        case Command::Choose:
            connect(action, &QAction::triggered, this, &LoginCompanion::chooseDrives);
            m_menu->setDefaultAction(action);
            break;
        case Command::OpenWindow:
            connect(action, &QAction::triggered, this, &LoginCompanion::openWindow);
            break;
        case Command::StopAtStart:
            connect(action, &QAction::triggered, this, &LoginCompanion::stopAtLogin);
            break;
        case Command::Exit:
            // Queued, so the menu finishes handling the click before the application quits.
            connect(action, &QAction::triggered, qApp, &QApplication::quit, Qt::QueuedConnection);
            break;
        case Command::Separator:
            break;
        }
    }
}

void LoginCompanion::chooseDrives()
{
    // The pointer turns null by itself when the dialog is deleted, so a set pointer means one is
    // still there.
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    const std::shared_ptr<FileSystem> fs = m_parts.fs;
    // The mounted volumes are read anew at each opening, so the list follows drives that came or
    // went.
    std::vector<ChoiceEntry> entries = choiceEntries(
        m_choice, mountedVolumes(*fs), [&](const std::string& root) { return mountedVolumeLabel(root, *fs); });
    m_dialog = new ChooseDrivesDialog(m_choice, std::move(entries), [this](const Choice& choice) {
        // The login entry is written only once the choice is saved. The result is false when
        // either step fails, and a failure of the second leaves the new choice in its file.
        return m_parts.choice.save(choice) && m_parts.autostart.enable(m_parts.program);
    });
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!m_problem.isEmpty())
        m_dialog->showProblem(m_problem);
    connect(m_dialog, &QDialog::accepted, this, [this] {
        m_problem.clear();
        // Read back from the file the dialog saved, so the run works with just what the next login
        // will load.
        m_choice = m_parts.choice.load().choice;
        startDrives();
    });
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void LoginCompanion::openWindow()
{
    // The main program is expected beside this one: /usr/bin/norvane-signin leads to
    // /usr/bin/norvane.
    const QString window = QFileInfo(m_parts.program).dir().filePath(QStringLiteral("norvane"));
    if (!QProcess::startDetached(window, {}))
        DesktopNotifier::notify(QStringLiteral("Norvane"), QStringLiteral("Norvane could not be started from ") + window);
}

void LoginCompanion::stopAtLogin()
{
    if (!m_parts.autostart.disable())
        DesktopNotifier::notify(QStringLiteral("Norvane"),
                                QStringLiteral("The login entry could not be removed: ") + m_parts.autostart.path());
    // Quits even when the entry could not be removed; the notification has then said so.
    QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
}
