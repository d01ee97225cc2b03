// The Linux companion's parts: its choice file, its autostart entry, one
// instance per user, "Choose drives…" used from the keyboard, and the
// companion itself on a fake drive: its tooltip and menu from the core.
#include "ChoiceFile.h"
#include "ChooseDrivesDialog.h"
#include "FakeFileSystem.h"
#include "LoginAutostart.h"
#include "LoginCompanion.h"
#include "SingleInstance.h"

#include "keepalive/MountedVolumes.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

using keepalive::Choice;

namespace {

// A missing file and an empty one both give an empty array, so callers that care about the
// difference check that the file exists as well.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces any earlier content. The file is closed on return, so the data can be read back at
// once. A failed open is recorded as a test failure but leaves only this helper, not the test that
// called it.
void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Two mounted drives. The device path joins the mount table to the volume details, so an entry
// added to one needs its partner in the other. The canonical paths map to themselves, which means
// no links are involved. Callers get their own copy to change.
FakeFileSystem musicMounted()
{
    FakeFileSystem fs;
    fs.mountTable.push_back({"/media/dj/MUSIC", "/dev/sdb1", "exfat"});
    fs.mountTable.push_back({"/media/dj/SETS", "/dev/sdc1", "vfat"});
    fs.volumes["/dev/sdb1"] = {"MUSIC", "exfat"};
    fs.volumes["/dev/sdc1"] = {"SETS", "vfat"};
    fs.canonical = {{"/", "/"}, {"/media/dj/MUSIC", "/media/dj/MUSIC"}, {"/media/dj/SETS", "/media/dj/SETS"}};
    return fs;
}

} // namespace

// Tests that touch the disk work inside their own QTemporaryDir, so a run neither reads nor
// changes the user's real choice, autostart entry or running instance.
class SignInTest : public QObject {
    Q_OBJECT

private slots:
    void choiceComesBackAsSaved();
    void unreadableChoiceIsSetAsideAndSaid_data();
    void unreadableChoiceIsSetAsideAndSaid();
    void badValuesReadAsDefaultsAndLoseNothingElse();
    void aChoiceThatCannotBeWrittenLeavesTheOldOne();
    void autostartEntryQuotesTheProgram_data();
    void autostartEntryQuotesTheProgram();
    void autostartEntryComesAndGoes();
    void aSecondStartAsksTheFirstForItsDialog();
    void dialogSaysLoginAndTakesTheChoiceFromTheKeyboard();
    void dialogKeepsABadChoiceOpenWithItsReason();
    void companionShowsEachDriveInItsTooltipAndMenu();
    void companionWithNothingChosenOpensItsDialog();
};

void SignInTest::choiceComesBackAsSaved()
{
    QTemporaryDir dir;
    // The norvane directory does not exist yet, so save() has to create it.
    const ChoiceFile file(dir.filePath(QStringLiteral("norvane/choice.json")));
    // No file is the normal first start: defaults and no problem to report, unlike an empty file,
    // which the next test treats as unreadable.
    const ChoiceFile::Loaded none = file.load();
    QVERIFY(none.choice.drives.empty());
    QCOMPARE(none.choice.minutes, 3);
    QVERIFY(none.problem.isEmpty());

    Choice choice;
    choice.minutes = 30;
    // The first drive tries non-ASCII letters, an ampersand and quotes, which the JSON must carry
    // unchanged. The second has an empty label and two spaces in a row in its volume, neither of
    // which may be dropped or tidied.
    choice.drives = {{{"device /dev/sdb1 label MÜSIK & \"more\"", 0}, "MÜSIK & \"more\""},
                     {{"device tmpfs label  at /tmp/x", 0}, ""}};
    QVERIFY(file.save(choice));
    const ChoiceFile::Loaded loaded = file.load();
    QVERIFY(loaded.problem.isEmpty());
    QCOMPARE(loaded.choice.minutes, 30);
    QVERIFY(loaded.choice.drives == choice.drives);

    // Now a shorter choice over a longer one: nothing of the second drive may survive in the file.
    choice.drives.resize(1);
    choice.minutes = 1;
    QVERIFY(file.save(choice));
    QVERIFY(file.load().choice.drives == choice.drives);
    QCOMPARE(file.load().choice.minutes, 1);
    // Saving twice leaves one file, so any working file used on the way must be gone.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("norvane"))).entryList(QDir::Files), QStringList{"choice.json"});
}

// The rows fail at different depths: broken JSON, valid JSON of the wrong shape, a wrong type for
// one member, bytes that are no text, and nothing at all.
void SignInTest::unreadableChoiceIsSetAsideAndSaid_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("cut short") << QByteArray(R"({"minutes": 3, "drives": [{"volume": "dev)");
    QTest::newRow("no object") << QByteArray("[1, 2]");
    QTest::newRow("drives no list") << QByteArray(R"({"minutes": 3, "drives": "MUSIC"})");
    // The length is given because the first byte is zero and would otherwise end the string there,
    // making this a second "empty" row.
    QTest::newRow("not text") << QByteArray("\x00\xff\xfe", 3);
    QTest::newRow("empty") << QByteArray();
}

// Nothing of it is lost: the file is renamed beside itself and the reason
// names where it went; the next choice is written in its place.
void SignInTest::unreadableChoiceIsSetAsideAndSaid()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("choice.json"));
    writeAll(path, content);
    const ChoiceFile file(path);
    // Loading is what moves the file, although load() can be called on a const object; a second
    // load would find no file.
    const ChoiceFile::Loaded loaded = file.load();
    QVERIFY(loaded.choice.drives.empty());
    QVERIFY2(loaded.problem.startsWith(QStringLiteral("Your choice of drives could not be read and was set aside as ")),
             qPrintable(loaded.problem));
    QVERIFY(!QFile::exists(path));
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("choice.json.unreadable-*")});
    QCOMPARE(aside.size(), 1);
    QVERIFY(loaded.problem.contains(dir.filePath(aside[0])));
    QCOMPARE(readAll(dir.filePath(aside[0])), content);
    // The old file is out of the way, so even a default choice with no drives can be saved and
    // read without complaint.
    QVERIFY(file.save(Choice{}));
    QVERIFY(file.load().problem.isEmpty());
}

// The counterpart to setting aside: when the file as a whole is sound, a bad value costs only
// itself and no problem is reported.
void SignInTest::badValuesReadAsDefaultsAndLoseNothingElse()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("choice.json"));
    // 0 and 31 lie just outside the range of 1 to 30; the others are a fraction, a number written
    // as text, and null. All must read as 3.
    for (const char* minutes : {"0", "31", "2.5", "\"5\"", "null"}) {
        writeAll(path, QByteArray(R"({"minutes": )") + minutes
                           + R"(, "drives": [{"label": "A"}, {"volume": "v-b", "label": "B"}, 7]})");
        const ChoiceFile::Loaded loaded = ChoiceFile(path).load();
        QVERIFY2(loaded.problem.isEmpty(), minutes);
        QCOMPARE(loaded.choice.minutes, 3);
        // Of the three entries, A has no volume and 7 is no object, so both are skipped and B
        // remains, though it stands between them.
        QCOMPARE(loaded.choice.drives.size(), std::size_t(1));
        QCOMPARE(loaded.choice.drives[0].label, std::string("B"));
    }
}

// Its directory is a file: nothing can be written, and the old choice stays.
void SignInTest::aChoiceThatCannotBeWrittenLeavesTheOldOne()
{
    QTemporaryDir dir;
    writeAll(dir.filePath(QStringLiteral("norvane")), "not a directory");
    QVERIFY(!ChoiceFile(dir.filePath(QStringLiteral("norvane/choice.json"))).save(Choice{}));

    // Replaced whole: the old file is never opened for writing.
    const QString path = dir.filePath(QStringLiteral("choice.json"));
    Choice old;
    old.drives = {{{"v-old", 0}, "OLD"}};
    QVERIFY(ChoiceFile(path).save(old));
    const QByteArray before = readAll(path);
    // Takes away the right to create or rename files in the directory, while choice.json itself
    // stays writable. A save that wrote straight into the old file would therefore succeed, and
    // the check below would catch it. The execute right stays so that files inside can still be
    // reached.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    // Permission bits do not bind root, so a trial file shows whether the restriction works at
    // all. The rights are given back before the skip, which returns at once, so that the temporary
    // directory can be removed.
    if (QFile(dir.filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly)) {
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSKIP("root writes into a read-only directory; the rest is shown above");
    }
    QVERIFY(!ChoiceFile(path).save(Choice{}));
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(readAll(path), before);
}

// Two layers of escaping meet here. Inside the double quotes a quote, dollar, backtick or
// backslash gets a backslash before it; then each backslash is doubled again as the entry file's
// own string escape.
void SignInTest::autostartEntryQuotesTheProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/usr/bin/norvane-signin" << R"("/usr/bin/norvane-signin")";
    QTest::newRow("space") << "/opt/DJ tools/norvane-signin" << R"("/opt/DJ tools/norvane-signin")";
    // The quote first becomes \" and then \\", and the dollar and backtick go the same way.
    QTest::newRow("quote, dollar, backtick") << R"(/opt/a"b$c`d/x)" << R"("/opt/a\\"b\\$c\\`d/x")";
    // One backslash becomes two in the first layer and four in the second.
    QTest::newRow("backslash") << R"(/opt/a\b/x)" << R"("/opt/a\\\\b/x")";
    // A single percent sign would start a field code in an Exec line, so it is doubled.
    QTest::newRow("percent") << "/opt/100%/x" << R"("/opt/100%%/x")";
}

// As freedesktop.org's Exec key quotes an argument (dex and the
// desktops read it back in the end-to-end test).
void SignInTest::autostartEntryQuotesTheProgram()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(LoginAutostart::execProgram(program), exec);
    // The line ends on both sides pin the whole line: nothing may follow --login, which stands
    // outside the quotes as an argument of its own.
    QVERIFY(LoginAutostart::entryFor(program).contains(("\nExec=" + exec + " --login\n").toUtf8()));
}

void SignInTest::autostartEntryComesAndGoes()
{
    QTemporaryDir dir;
    const LoginAutostart autostart(dir.filePath(QStringLiteral("autostart/") + LoginAutostart::kFileName));
    QVERIFY(!autostart.enabled());
    // Disabling what was never enabled counts as success, so callers need not ask first.
    QVERIFY(autostart.disable());
    // The autostart directory does not exist before this call, so enable() has to make it.
    QVERIFY(autostart.enable(QStringLiteral("/usr/bin/norvane-signin")));
    QVERIFY(autostart.enabled());
    QCOMPARE(readAll(autostart.path()), LoginAutostart::entryFor(QStringLiteral("/usr/bin/norvane-signin")));
    QVERIFY(autostart.disable());
    QVERIFY(!QFile::exists(autostart.path()));
}

void SignInTest::aSecondStartAsksTheFirstForItsDialog()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("norvane-signin"));
    // What an instance that ended without cleaning up leaves.
    writeAll(name, "");
    SingleInstance first(name);
    // The plain file left at that name must not pass for a running instance, or no companion could
    // start after a crash.
    QVERIFY(first.claim());
    QSignalSpy asked(&first, &SingleInstance::chooseAsked);
    SingleInstance second(name);
    // The refused claim is itself the request: nothing else is called on the second instance.
    QVERIFY(!second.claim());
    // wait() answers only to a signal sent while it runs, so the request has to reach the first
    // instance through the event loop and not within the claim above.
    QVERIFY(asked.wait(30000));
    QCOMPARE(asked.count(), 1);
}

void SignInTest::dialogSaysLoginAndTakesTheChoiceFromTheKeyboard()
{
    Choice current;
    current.minutes = 5;
    current.drives = {{{"v-gone", 0}, "GONE"}};
    // v-gone is chosen but not among the connected volumes, so its entry comes last, after the two
    // connected ones.
    std::vector<keepalive::ChoiceEntry> entries = keepalive::choiceEntries(
        current, {{"/media/dj/MUSIC/", "v-music", 0}, {"/media/dj/SETS/", "v-sets", 0}},
        [](const std::string& root) { return root == "/media/dj/MUSIC/" ? "MUSIC" : "SETS"; });
    // Stays empty until the callback runs, which tells "never saved" apart from a saved default
    // choice.
    std::optional<Choice> saved;
    ChooseDrivesDialog dialog(current, entries, [&](const Choice& c) {
        saved = c;
        return true;
    });
    dialog.show();
    // Waits for an active window and not just an exposed one, as the focus checks and key presses
    // below depend on it.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Norvane at login: choose drives"));
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    QVERIFY2(texts.contains(QStringLiteral("&Drives to keep awake while you are logged in:")), qPrintable(texts.join('|')));
    auto* list = dialog.findChild<QListWidget*>();
    auto* minutes = dialog.findChild<QSpinBox*>();
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(2)->text(), QStringLiteral("GONE (not connected)"));
    QVERIFY(list->item(2)->isSelected());
    QCOMPARE(list->accessibleName(), QStringLiteral("Drives to keep awake"));
    QCOMPARE(minutes->value(), 5);
    QCOMPARE(QApplication::focusWidget(), list);

    // MUSIC and SETS, the one away left out; then 7 minutes, and Enter.
    QTest::keyClick(list, Qt::Key_Home);
    // Home has selected row 0 alone, which drops GONE; Shift with Down stretches the selection to
    // row 1.
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), minutes);
    // Selects the 5 so that typing replaces it; added to it, the 7 would make 57 or 75, both out
    // of range.
    QTest::keyClick(minutes, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(minutes, QStringLiteral("7"));
    QTest::keyClick(minutes, Qt::Key_Return);
    QVERIFY(saved);
    QCOMPARE(saved->minutes, 7);
    // Drives come in list order, with the plain label and not the text shown in the list.
    QVERIFY((saved->drives == std::vector<Choice::Drive>{{{"v-music", 0}, "MUSIC"}, {{"v-sets", 0}, "SETS"}}));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void SignInTest::dialogKeepsABadChoiceOpenWithItsReason()
{
    struct Row {
        int minutes;
        bool anyDrive;
        // What the save callback answers, not whether the row gets that far.
        bool saves;
        QString problem;
    };
    // The first three rows are refused before anything is saved, so their true is never asked for;
    // only the last reaches the callback, which then fails.
    const Row rows[] = {
        {31, true, true, QStringLiteral("Minutes between checks: a whole number from 1 to 30.")},
        {0, true, true, QStringLiteral("Minutes between checks: a whole number from 1 to 30.")},
        {3, false, true, QStringLiteral("Choose at least one drive.")},
        {3, true, false, QStringLiteral("The choice could not be saved in your settings.")},
    };
    for (const Row& r : rows) {
        int saves = 0;
        ChooseDrivesDialog dialog(Choice{}, {{{{"v-music", 0}, "MUSIC"}, "/media/dj/MUSIC/", r.anyDrive}},
                                  [&](const Choice&) { return ++saves, r.saves; });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A spin box pulls a value into its own range, so the dialog's box must allow 0 and 31 for
        // its message to be reached.
        dialog.findChild<QSpinBox*>()->setValue(r.minutes);
        dialog.accept();
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.findChildren<QLabel*>().size() > 0);
        bool shown = false;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            shown |= label->text() == r.problem;
        QVERIFY2(shown, qPrintable(r.problem));
        // Relies on the rows above: where the callback would succeed it must not be called, and
        // where it fails it must be called once.
        QCOMPARE(saves, r.saves ? 0 : 1);
    }
}

void SignInTest::companionShowsEachDriveInItsTooltipAndMenu()
{
    QTemporaryDir dir;
    // Shared with the companion, so that the test can look at the fake drive's files after the
    // probes.
    auto fs = std::make_shared<FakeFileSystem>(musicMounted());
    const ChoiceFile file(dir.filePath(QStringLiteral("choice.json")));
    Choice choice;
    // The first volume's name is taken from the same fake drive, so it matches what the companion
    // will find. The second names a device missing from the mount table.
    choice.drives = {{{keepalive::mountedVolumeAt("/media/dj/MUSIC/", *fs)->guidPath, 0}, "MUSIC"},
                     {{"device /dev/sdz1 label AWAY", 0}, "AWAY"}};
    QVERIFY(file.save(choice));
    LoginCompanion companion({file, LoginAutostart(dir.filePath(QStringLiteral("autostart.desktop"))),
                              QStringLiteral("/usr/bin/norvane-signin"), fs});
    // With a choice on disk no dialog opens; the same call with nothing chosen opens one, as the
    // next test shows.
    companion.start(false);
    QVERIFY(!companion.dialog());
    // Results arrive while the event loop runs, so the test polls for up to a minute. Lines keep
    // the order of the chosen drives.
    QTRY_COMPARE_WITH_TIMEOUT(companion.lines().at(1).outcome, keepalive::DriveLine::Outcome::NotThere, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(companion.lines().at(0).outcome, keepalive::DriveLine::Outcome::Checked, 60000);
    // The line holds the time of the check, so it is read once, after both outcomes are in, and
    // serves for the tooltip as well as the menu.
    const QString music = QString::fromStdString(companion.lines().at(0).text());
    const QString away = QString::fromStdString(companion.lines().at(1).text());
    QVERIFY2(music.startsWith(QStringLiteral("MUSIC (/media/dj/MUSIC) checked at ")), qPrintable(music));
    QCOMPARE(companion.icon()->toolTip(), QStringLiteral("Norvane\n") + music + u'\n' + away);
    // Separators become "-" and disabled items gain " (off)", so one comparison covers order,
    // wording and state. The drive lines are disabled because they only inform.
    QStringList menu;
    for (const QAction* a : companion.icon()->contextMenu()->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? "" : " (off)"));
    QCOMPARE(menu, (QStringList{music + " (off)", away + " (off)", "-", QStringLiteral("&Choose drives\u2026"),
                                "&Open Norvane", "&Stop keeping drives awake at login", "-", "E&xit"}));
    QVERIFY2(fs->files().empty(), "the probe's file is gone");
}

void SignInTest::companionWithNothingChosenOpensItsDialog()
{
    QTemporaryDir dir;
    const LoginAutostart autostart(dir.filePath(QStringLiteral("autostart.desktop")));
    LoginCompanion companion({ChoiceFile(dir.filePath(QStringLiteral("choice.json"))), autostart,
                              QStringLiteral("/usr/bin/norvane-signin"),
                              std::make_shared<FakeFileSystem>(musicMounted())});
    companion.start(false);
    QVERIFY(companion.dialog());
    QTRY_VERIFY(companion.dialog()->isVisible());
    auto* list = companion.dialog()->findChild<QListWidget*>();
    list->item(0)->setSelected(true);
    // Accepting does three things without a further step: it writes the autostart entry, starts
    // the chosen drive and lets the dialog go.
    companion.dialog()->accept();
    QVERIFY(autostart.enabled());
    QCOMPARE(companion.lines().size(), std::size_t(1));
    // The dialog goes away later, through the event loop, and takes the list with it, so the list
    // pointer must not be used from here on.
    QTRY_VERIFY(!companion.dialog());
}

QTEST_MAIN(SignInTest)
#include "tst_signin.moc"
