#include "AboutVORN.h"
#include "FakeFileSystem.h"
#include "HelpDialog.h"
#include "KeepAliveDialog.h"
#include "ModalWatcher.h"
#include "PictureControl.h"
#include "PlixHeader.h"
#include "TextSegments.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>
#include <QTest>

#include <memory>

// What a screen reader and a keyboard user get from the main window: names,
// roles and actions of its controls, and F1 for the instructions.
class TestAccessibility : public QObject
{
    Q_OBJECT

private:
    FakeFileSystem fs;
    std::unique_ptr<KeepAliveDialog> dialog;

    // The main window's controls by what a user would call them.
    QWidget* find(const QString& which)
    {
        if (which == "status")
            return dialog->findChildren<QLineEdit*>().at(0);
        if (which == "minutes") {
            for (QLineEdit* e : dialog->findChildren<QLineEdit*>())
                if (e->alignment() & Qt::AlignRight)
                    return e;
        }
        if (which == "slider")
            return dialog->findChild<QSlider*>();
        if (which == "drive list")
            return dialog->findChild<QComboBox*>();
        if (which == "banner")
            return dialog->findChild<PlixHeader*>();
        // The maker's picture is the wide one, the question mark the square one.
        if (which == "about picture" || which == "help picture")
            for (PictureControl* p : dialog->findChildren<PictureControl*>())
                if ((p->width() > p->height()) == (which == "about picture"))
                    return p;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == which)
                return b;
        return nullptr;
    }
    static QAccessibleInterface* accessible(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }

    // Every query at every offset up to the length, for every boundary, is
    // answered with the piece of text it names; orNone: or with no piece
    // (-1 to -1), as Qt's text boxes answer past either end.
    static void answersEveryQuery(QAccessibleTextInterface* iface, const QString& text, bool orNone = false)
    {
        using Query = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;
        for (int offset = 0; offset <= text.size(); ++offset)
            for (const auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                                        QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary})
                for (const Query query : {&QAccessibleTextInterface::textAtOffset, &QAccessibleTextInterface::textBeforeOffset,
                                          &QAccessibleTextInterface::textAfterOffset}) {
                    int start = -1, end = -1;
                    const QString piece = (iface->*query)(offset, boundary, &start, &end);
                    const bool none = orNone && start == -1 && end == -1 && piece.isEmpty();
                    QVERIFY2(none || (0 <= start && start <= end && end <= text.size() && piece == text.mid(start, end - start)),
                             qPrintable(QString("offset %1, boundary %2: '%3' at %4-%5")
                                            .arg(offset).arg(int(boundary)).arg(piece).arg(start).arg(end)));
                }
    }

private slots:
    void init()
    {
        KeepAliveDialog::Engine engine;
        engine.fileSystem = &fs;
        engine.driveList = [](const keepalive::VolumeNames&) { return std::vector<std::string>{"/ [sda1, ext4]", "/media/dj/MUSIC/ [MUSIC, exfat]"}; };
        dialog = std::make_unique<KeepAliveDialog>(engine);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }
    void cleanup() { dialog.reset(); }

    void controlsHaveNamesAndRoles_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name"); // empty: the platform's own (a combo box's is its text)
        QTest::addColumn<QString>("label"); // the label it is tied to
        QTest::newRow("status") << "status" << int(QAccessible::EditableText) << "Status" << "";
        QTest::newRow("minutes") << "minutes" << int(QAccessible::EditableText) << "Timer (mins):" << "Timer (mins):";
        QTest::newRow("slider") << "slider" << int(QAccessible::Slider) << "Adjust Timer" << "Adjust Timer";
        QTest::newRow("drive list") << "drive list" << int(QAccessible::ComboBox) << "" << "Choose drive to check:";
        QTest::newRow("start") << "Start Timer" << int(QAccessible::Button) << "Start Timer" << "";
        QTest::newRow("close") << "Close" << int(QAccessible::Button) << "Close" << "";
        QTest::newRow("about picture") << "about picture" << int(QAccessible::Button) << "About Norvane" << "";
        QTest::newRow("help picture") << "help picture" << int(QAccessible::Button) << "VORN Instructions" << "";
    }
    void controlsHaveNamesAndRoles()
    {
        QFETCH(QString, which);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, label);
        QWidget* w = find(which);
        QVERIFY(w);
        QAccessibleInterface* iface = accessible(w);
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
        if (!name.isEmpty())
            QCOMPARE(iface->text(QAccessible::Name), name);
        QStringList labels;
        for (const auto& [other, relation] : iface->relations(QAccessible::Label))
            labels << other->text(QAccessible::Name);
        QCOMPARE(labels, label.isEmpty() ? QStringList() : QStringList{label});
    }

    // The banner paints its texts; a screen reader reads them from its name
    // and description.
    void bannerExposesItsTexts()
    {
        QAccessibleInterface* banner = accessible(find("banner"));
        QCOMPARE(banner->text(QAccessible::Name), QString("Norvane"));
        QCOMPARE(banner->text(QAccessible::Description), QString("Halvorix Audio Software"));
    }

    void picturesPressActionOpensTheirDialog_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("about") << "about picture";
        QTest::newRow("help") << "help picture";
    }
    void picturesPressActionOpensTheirDialog()
    {
        QFETCH(QString, which);
        QAccessibleActionInterface* action = accessible(find(which))->actionInterface();
        QVERIFY(action);
        QCOMPARE(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        QString opened;
        bool actionReturned = false;
        bool openedAfterReturn = false;
        ModalWatcher watcher(dialog.get(), [&](QWidget* w) {
            opened = qobject_cast<AboutVORN*>(w) ? "about picture" : qobject_cast<HelpDialog*>(w) ? "help picture" : "?";
            openedAfterReturn = actionReturned;
            w->close();
        });
        // The screen reader waits for the action's answer: it must have it
        // before the modal dialog runs, not once that is closed.
        action->doAction(QAccessibleActionInterface::pressAction());
        actionReturned = true;
        QTRY_COMPARE(watcher.opened, 1);
        QCOMPARE(opened, which);
        QVERIFY2(openedAfterReturn, "the press action returned only once its dialog was closed");
        // Any other action does nothing.
        action->doAction(QAccessibleActionInterface::setFocusAction());
        action->doAction(QAccessibleActionInterface::showMenuAction());
        QCoreApplication::sendPostedEvents(); // a queued press would open its dialog in here
        QCOMPARE(watcher.opened, 1);
    }

    // Pieces of a text as a reader asks for them, the text's very end and an
    // empty text included. Columns: at, before, after, as "start-end".
    void textSegments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("boundary");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const int chr = QAccessible::CharBoundary, word = QAccessible::WordBoundary,
                  sentence = QAccessible::SentenceBoundary, line = QAccessible::LineBoundary,
                  whole = QAccessible::NoBoundary;
        const QString checked = "Drive checked at: 07:26:47";
        QTest::newRow("char in the middle") << "Idle" << chr << 1 << "1-2" << "0-1" << "2-3";
        QTest::newRow("last char") << "Idle" << chr << 3 << "3-4" << "2-3" << "4-4";
        QTest::newRow("char at the end") << "Idle" << chr << 4 << "4-4" << "3-4" << "4-4";
        QTest::newRow("first char") << "3" << chr << 0 << "0-1" << "0-0" << "1-1";
        QTest::newRow("first word") << checked << word << 2 << "0-5" << "0-0" << "5-6";
        QTest::newRow("space between words") << checked << word << 5 << "5-6" << "0-5" << "6-13";
        QTest::newRow("word at the end") << checked << word << int(checked.size()) << "24-26" << "23-24" << "26-26";
        QTest::newRow("word of dots at the end") << "Stopped..." << word << 10 << "7-10" << "0-7" << "10-10";
        QTest::newRow("word of a path at 0") << "/nonexistent-drive" << word << 0 << "0-1" << "0-0" << "1-12";
        QTest::newRow("sentence at the end") << "Stopped... Idle" << sentence << 15 << "11-15" << "0-11" << "15-15";
        QTest::newRow("line of one line") << checked << line << 26 << "0-26" << "0-0" << "26-26";
        QTest::newRow("second line") << "ab\ncd" << line << 4 << "3-5" << "0-3" << "5-5";
        QTest::newRow("whole") << "Idle" << whole << 2 << "0-4" << "0-0" << "4-4";
        for (const int boundary : {chr, word, sentence, line, whole})
            QTest::addRow("empty text, boundary %d", boundary) << "" << boundary << 0 << "0-0" << "0-0" << "0-0";
        QTest::newRow("offset past the end") << "Idle" << word << 9 << "0-4" << "0-0" << "4-4";
    }
    void textSegments()
    {
        QFETCH(QString, text);
        QFETCH(int, boundary);
        QFETCH(int, offset);
        const TextSegments segments(text, QAccessible::TextBoundaryType(boundary));
        const auto show = [](TextSegments::Range r) { return QString("%1-%2").arg(r.first).arg(r.second); };
        QTEST(show(segments.at(offset)), "at");
        QTEST(show(segments.before(offset)), "before");
        QTEST(show(segments.after(offset)), "after");
    }

    // Every text field answers every query at every offset up to its length,
    // with the piece of text it names, and reads whole: one attribute run
    // that holds each character.
    void textFieldsAnswerEveryOffset_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("text");
        QTest::newRow("status, running") << "status" << "Drive checked at: 07:26:47";
        QTest::newRow("status, stopped") << "status" << "Stopped...";
        QTest::newRow("minutes") << "minutes" << "3";
        QTest::newRow("drive field, a path") << "drive field" << "/nonexistent-drive-of-this-test";
        QTest::newRow("drive field, a list entry") << "drive field" << "/media/dj/MUSIC/ [MUSIC, exfat]";
        QTest::newRow("drive field, empty") << "drive field" << "";
    }
    void textFieldsAnswerEveryOffset()
    {
        QFETCH(QString, which);
        QFETCH(QString, text);
        QLineEdit* edit = which == "drive field" ? dialog->findChild<QComboBox*>()->lineEdit()
                                                 : static_cast<QLineEdit*>(find(which));
        edit->setText(text);
        QAccessibleTextInterface* iface = accessible(edit)->textInterface();
        QVERIFY(iface);
        QCOMPARE(iface->characterCount(), int(text.size()));
        answersEveryQuery(iface, text);
        if (QTest::currentTestFailed())
            return;
        for (int offset = 0; offset <= text.size(); ++offset) {
            int start = -1, end = -1;
            iface->attributes(offset, &start, &end);
            QCOMPARE(start, 0);
            QCOMPARE(end, int(text.size()));
        }
        // Each character has its box, left to right without gaps, the last
        // one too; a point in a box the field shows finds that character
        // again. The field shows the end of its text, where setText left
        // the cursor. A magnifier and a reader's review cursor go by them.
        edit->repaint();
        const QRect field(edit->mapToGlobal(QPoint(0, 0)), edit->size());
        for (int offset = 0; offset < text.size(); ++offset) {
            const QRect box = iface->characterRect(offset);
            const QString where = QString("offset %1: %2,%3 %4x%5").arg(offset).arg(box.x()).arg(box.y())
                                      .arg(box.width()).arg(box.height());
            QVERIFY2(!box.isEmpty(), qPrintable(where));
            if (offset > 0)
                QVERIFY2(box.left() == iface->characterRect(offset - 1).right() + 1, qPrintable(where));
            if (offset == text.size() - 1)
                QVERIFY2(field.contains(box), qPrintable(where));
            if (field.contains(box))
                for (const QPoint& p : {box.topLeft(), box.center(), box.bottomRight()})
                    QVERIFY2(iface->offsetAtPoint(p) == offset,
                             qPrintable(where + QString(" found %1").arg(iface->offsetAtPoint(p))));
        }
        QCOMPARE(iface->offsetAtPoint(field.topLeft() - QPoint(1, 1)), -1);
        // The word at the very end, which a reader asks for on Ctrl+Right.
        int start = -1, end = -1;
        const QString lastWord = iface->textAtOffset(text.size(), QAccessible::WordBoundary, &start, &end);
        QCOMPARE(end, int(text.size()));
        QCOMPARE(lastWord.isEmpty(), text.isEmpty());
    }

    // The dialogs' long texts are Qt's own text boxes: named, and answering
    // every query too.
    void dialogTextsAnswerEveryOffset_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("name");
        QTest::newRow("instructions") << "help" << "Instructions";
        QTest::newRow("terms of use") << "about" << "Terms of Use";
    }
    void dialogTextsAnswerEveryOffset()
    {
        QFETCH(QString, which);
        QFETCH(QString, name);
        std::unique_ptr<QDialog> opened;
        if (which == "help")
            opened = std::make_unique<HelpDialog>(dialog.get());
        else
            opened = std::make_unique<AboutVORN>(dialog.get());
        auto* box = opened->findChild<QTextEdit*>();
        QAccessibleInterface* iface = accessible(box);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QVERIFY(iface->textInterface());
        // Qt asks its cursor for the position before 0 whenever it is asked
        // for the piece before the start, and warns each time.
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (!message.startsWith("QTextCursor::setPosition: Position '-1' out of range"))
                previous(type, context, message);
        });
        answersEveryQuery(iface->textInterface(), box->toPlainText(), true);
        qInstallMessageHandler(previous);
    }

    // Its caption stays blank, as the template has it; the screen reader
    // still has a name to announce.
    void dialogsHaveNames()
    {
        HelpDialog help(dialog.get());
        QCOMPARE(help.windowTitle(), QString(" "));
        QCOMPARE(accessible(&help)->text(QAccessible::Name), QString("VORN Instructions"));
        AboutVORN about(dialog.get());
        QCOMPARE(accessible(&about)->text(QAccessible::Name), QString("About VORN"));
    }

    // F1 stands in for the question mark, which takes no focus.
    void f1OpensTheInstructionsFromEveryTabStop_data()
    {
        QTest::addColumn<QString>("focus");
        for (const char* focus : {"Close", "status", "minutes", "slider", "Start Timer", "drive list"})
            QTest::newRow(focus) << focus;
    }
    void f1OpensTheInstructionsFromEveryTabStop()
    {
        QFETCH(QString, focus);
        QWidget* w = find(focus);
        w->setFocus();
        QTRY_VERIFY(w->hasFocus());
        bool help = false;
        ModalWatcher watcher(dialog.get(), [&](QWidget* w) {
            help = qobject_cast<HelpDialog*>(w) != nullptr;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QCOMPARE(watcher.opened, 1);
        QVERIFY(help);
        QVERIFY(dialog->isVisible()); // Escape closed the instructions only
        QCOMPARE(dialog->windowTitle(), QString("VORN"));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
