/*
 * Exercises the About and Help dialogs, and the main window that opens them, as live widgets:
 * their texts, banner pixels, keys, web link and modal behaviour. The helpers find a child widget
 * by its text, paint a widget into an image and build a reference banner to compare with. Tests
 * make fresh dialogs, so the state they share is what belongs to the whole process: the URL
 * handler and the override cursor. Where a click opens a modal box, a lambda is given to
 * ModalWatcher before the click, records what it sees in local variables and closes the box; the
 * checks follow once the click has returned.
 */
#include "AboutVORN.h"
#include "FakeFileSystem.h"
#include "HelpDialog.h"
#include "KeepAliveDialog.h"
#include "ModalWatcher.h"
#include "PictureControl.h"
#include "PlixHeader.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

namespace {

// Receives what the About dialog asks the system to open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;
    // Sampled during the call, because the caller may put the cursor back before a test can look.
    // It holds the state at the latest call.
    bool cursorBusy = false;

public slots:
    // QDesktopServices looks this up by the name given to setUrlHandler, so it has to stay a slot
    // with this name; a rename would still compile and fail at run time.
    void openUrl(const QUrl& url)
    {
        urls << url;
        cursorBusy = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    }
};

QStringList paragraphs(const QString& text)
{
    // Skipping empty parts means a text ending in a blank line gains no extra paragraph:
    // "A\n\nB\n\n" gives two parts, not three.
    return text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
}

// Searches all descendants and returns the first match, or null if there is none. The text must
// match whole, so "OK" does not find "&OK". It is read as a property, which lets one helper serve
// labels and buttons alike.
template<class T>
T* child(QWidget* w, const char* text = nullptr)
{
    for (T* c : w->findChildren<T*>())
        if (!text || c->property("text").toString() == QLatin1String(text))
            return c;
    return nullptr;
}

// The banner's title as its drawing rules place it: regular Arial (or its
// metric twin) at 13 px, white, one line from (71, 24), over each row's
// background as shown at the right edge.
QImage expectedTitleArea(const QImage& banner, const QString& title)
{
    QImage image = banner.copy();
    // Wipes the title from the copy by giving each row the colour of its last pixel, so the title
    // must not reach the right edge. The bottom row is left out because it is the black line, not
    // background.
    for (int y = 24; y < image.height() - 1; ++y)
        for (int x = 71; x < image.width(); ++x)
            image.setPixel(x, y, banner.pixel(image.width() - 1, y));
    const bool hasArial = QFontDatabase::families().contains(QStringLiteral("Arial"));
    QFont font(hasArial ? QStringLiteral("Arial") : QStringLiteral("Liberation Sans"));
    // Pixels, not points, so the glyph size does not depend on the screen's resolution.
    font.setPixelSize(13);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // An empty title draws nothing here and yields the bare background, which the banner test uses
    // to show that a title is present.
    painter.drawText(QRect(71, 24, image.width() - 71, image.height() - 24),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);
    return image;
}

// Painting into an image of ratio 1 makes one widget unit one pixel even on a scaled display, so
// fixed coordinates can be checked. The widget need not be on screen.
QImage grabbed(QWidget* w)
{
    QImage image(w->size(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(1);
    w->render(&image);
    return image;
}

} // namespace

// QTest runs the private slots as tests, calling a slot ending in _data first to fill the rows for
// its namesake. A failed check returns from its function at once, so dialogs are kept on the stack
// or in a smart pointer to be destroyed either way.
class TestSecondaryDialogs : public QObject
{
    Q_OBJECT

private slots:
    void aboutShowsProductVersionAndTerms()
    {
        AboutVORN about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.windowTitle(), QString("About VORN"));
        QVERIFY(child<QLabel>(&about, "Norvane"));
        QVERIFY(child<QLabel>(&about, "Version 1.1"));
        QCOMPARE(QApplication::focusWidget(), child<QPushButton>(&about, "OK"));
        QVERIFY(child<QPushButton>(&about, "Visit Halvorix Website"));
        const QStringList terms = paragraphs(AboutVORN::termsOfUse());
        QCOMPARE(terms.size(), 3);
        QCOMPARE(terms[0], QString("Terms of Use (software license)"));
        QVERIFY(AboutVORN::termsOfUse().endsWith(QString(".\n")));
        QVERIFY(!AboutVORN::termsOfUse().contains('\r'));
        // The text box hands back plain "\n" line ends, so this equality also depends on the terms
        // holding no carriage return.
        QCOMPARE(child<QTextEdit>(&about)->toPlainText(), AboutVORN::termsOfUse());
    }

    void instructionsHaveTheirEightParagraphs()
    {
        HelpDialog help;
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        // Blank, not empty: Qt would name an untitled window after the program.
        QCOMPARE(help.windowTitle(), QString(" "));
        QVERIFY(help.windowFlags() & Qt::WindowCloseButtonHint);
        const QStringList parts = paragraphs(HelpDialog::instructions());
        QCOMPARE(parts.size(), 8);
        QCOMPARE(parts[0], QString("How to use VORN"));
        QCOMPARE(parts[5], QString("Technical Info for those who might want to know"));
        QVERIFY(parts[3].contains(QString(" xx ")));
        QVERIFY(HelpDialog::instructions().endsWith(QString("\n\n")));
        QVERIFY(!HelpDialog::instructions().contains('\r'));
        QCOMPARE(QApplication::focusWidget(), child<QPushButton>(&help, "OK"));
    }

    void bannersCarryTheirTitles()
    {
        // Checked against the banner's drawing rules, not against another
        // banner that would share any fault of its drawing.
        AboutVORN about;
        HelpDialog help;
        // The first entry spells out the pair type because the list's element type is deduced from
        // it; the second entry's braces then convert to it.
        for (auto [dialog, title] : {std::pair<QDialog*, QString>{&about, "About Norvane"}, {&help, "VORN Instructions"}}) {
            PlixHeader* banner = child<PlixHeader>(dialog);
            QVERIFY(banner);
            const QImage image = grabbed(banner);
            // Its size follows the dialog's units; the rules below follow its size.
            const int right = image.width() - 1, bottom = image.height() - 1, split = image.height() / 2 - 5;
            // Keeps the sample points apart and inside the image. A banner 60 high gives split 25
            // and bottom 59; one 11 high gives split 0 and is refused.
            QVERIFY2(right > 71 && split > 0, qPrintable(QString("%1 x %2").arg(image.width()).arg(image.height())));
            const std::pair<QPoint, QColor> rules[] = {
                {{right, 0}, QColor(128, 134, 148)}, {{0, 0}, QColor(128, 134, 148)}, // upper gradient
                {{right, split}, QColor(48, 51, 66)},                                 // lower gradient
                {{0, bottom}, Qt::black},            {{right, bottom}, Qt::black},    // bottom line
                {{26, image.height() / 2}, QColor(212, 32, 32)},                      // icon spindle
                {{53, 10}, Qt::black},               {{53, 11}, Qt::white},           // first dot
            };
            // QColor made from a pixel drops its alpha and counts as opaque, so it can equal the
            // colours in the table.
            for (const auto& [at, colour] : rules)
                QVERIFY2(QColor(image.pixel(at)) == colour,
                         qPrintable(title + QString(" at %1,%2").arg(at.x()).arg(at.y())));
            // The reference starts as a copy of this same image, so the comparison can fail only
            // inside the title area. That is why the rest of the banner is checked by the points
            // above.
            QCOMPARE(image, expectedTitleArea(image, title));
            // The title is there at all: white pixels in its line.
            QVERIFY(image != expectedTitleArea(image, QString()));
        }
    }

    void textBoxesAreReadOnlyWrappingAndStartAtTheTop()
    {
        // The first round leaves its text scrolled to the end; the second must still start at 0.
        for (int opening = 0; opening < 2; ++opening) {
            HelpDialog help;
            help.show();
            QVERIFY(QTest::qWaitForWindowExposed(&help));
            QTextEdit* text = child<QTextEdit>(&help);
            QVERIFY(text->isReadOnly());
            QCOMPARE(text->lineWrapMode(), QTextEdit::WidgetWidth);
            QCOMPARE(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(text->verticalScrollBar()->value(), 0); // each opening starts afresh
            // Without a range to scroll, the value would be 0 whatever the dialog did, and the
            // check before this one would prove nothing.
            QVERIFY(text->verticalScrollBar()->maximum() > 0);
            const QString before = text->toPlainText();
            text->setFocus();
            QTest::keyClicks(text, "typed");
            QTest::keyClick(text, Qt::Key_Delete);
            QCOMPARE(text->toPlainText(), before);
            text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
        }
    }

    void visitWebsiteOpensTheAddressOncePerPress()
    {
        UrlCatcher catcher;
        // The handler applies to the whole process and to this scheme alone.
        QDesktopServices::setUrlHandler("https", &catcher, "openUrl");
        AboutVORN about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QPushButton* visit = child<QPushButton>(&about, "Visit Halvorix Website");
        visit->click();
        visit->click();
        QCOMPARE(catcher.urls.size(), 2);
        QCOMPARE(catcher.urls[0], QUrl(QStringLiteral(WEBSITE_ADDRESS)));
        QVERIFY(catcher.cursorBusy);
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(about.isVisible());
        // The catcher is about to go out of scope, and the next test needs https to have no
        // handler.
        QDesktopServices::unsetUrlHandler("https");
    }

    void aBoxNamesTheAddressWhenNothingOpensIt()
    {
        // With no handler and no browser on this machine the open fails.
        AboutVORN about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QString text;
        // Starts as true so that the test fails if the watcher's lambda never runs.
        bool cursorBusy = true;
        // QVERIFY inside a lambda returns from the lambda only; the failure is recorded and the
        // test body goes on.
        ModalWatcher watcher(&about, [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            text = box->text();
            cursorBusy = QGuiApplication::overrideCursor() != nullptr;
            box->accept();
        });
        child<QPushButton>(&about, "Visit Halvorix Website")->click();
        QCOMPARE(watcher.opened, 1);
        QVERIFY2(text.contains(QStringLiteral(WEBSITE_ADDRESS)), qPrintable(text));
        QVERIFY(!cursorBusy);
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(about.isVisible());
    }

    void okEscapeAndCloseBoxCloseEither_data()
    {
        QTest::addColumn<bool>("about");
        QTest::addColumn<QString>("how");
        for (bool about : {true, false})
            for (const char* how : {"ok", "escape", "closebox"})
                QTest::newRow(qPrintable(QString(about ? "about " : "help ") + how)) << about << QString(how);
    }
    void okEscapeAndCloseBoxCloseEither()
    {
        QFETCH(bool, about);
        QFETCH(QString, how);
        // The cast gives both branches a common type; AboutVORN* and HelpDialog* have none of
        // their own.
        std::unique_ptr<QDialog> dialog(about ? static_cast<QDialog*>(new AboutVORN) : new HelpDialog);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Made before the dialog is closed, since a spy records only signals sent after its
        // creation. A count of 2 would mean one action finished the dialog twice.
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        if (how == "ok")
            child<QPushButton>(dialog.get(), "OK")->click();
        else if (how == "escape")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            dialog->close();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!dialog->isVisible());
    }

    void openersAndTicksWhileOpen_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::newRow("maker's picture") << "about";
        QTest::newRow("question mark") << "help";
    }
    void openersAndTicksWhileOpen()
    {
        QFETCH(QString, opener);
        // The engine keeps a bare pointer to this, so it is declared before the main dialog and
        // thus destroyed after it.
        FakeFileSystem fs;
        KeepAliveDialog::Engine engine;
        engine.fileSystem = &fs;
        engine.driveList = [](const keepalive::VolumeNames&) { return std::vector<std::string>{"/ [sda1, ext4]"}; };
        KeepAliveDialog main(engine);
        main.setMinuteLength(20);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.findChild<QSlider*>()->setValue(1);
        child<QPushButton>(&main, "Start Timer")->click();

        // All start as failures, so a dialog that never opens cannot pass.
        bool rightKind = false, mainBlocked = false, centred = false;
        std::size_t callsWhileOpen = 0;
        ModalWatcher watcher(&main, [&](QWidget* w) {
            rightKind = opener == "about" ? qobject_cast<AboutVORN*>(w) != nullptr : qobject_cast<HelpDialog*>(w) != nullptr;
            // The platform activates a shown window a moment later.
            (void)QTest::qWaitFor([&] { return w->isActiveWindow(); }, 2000);
            mainBlocked = QApplication::activeModalWidget() == w && w->parentWidget() == &main && !main.isActiveWindow();
            // Adds the horizontal and vertical distance of the two centres: 15 across and 20 down
            // make 35 and pass, 25 and 20 make 45 and fail.
            centred = (w->frameGeometry().center() - main.frameGeometry().center()).manhattanLength() < 40;
            // Calls made before the dialog opened must not count. Eight further ones are two
            // probes of four calls, showing that the timer keeps running behind a modal dialog.
            const std::size_t before = fs.calls().size();
            // Waits without failing here, so the dialog is closed either way.
            (void)QTest::qWaitFor([&] { return fs.calls().size() >= before + 4 * 2; });
            callsWhileOpen = fs.calls().size() - before;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        // The maker's picture is the wide one, the question mark the square one.
        for (PictureControl* picture : main.findChildren<PictureControl*>())
            if ((picture->width() > picture->height()) == (opener == "about"))
                QTest::mouseClick(picture, Qt::LeftButton);
        // Also shows that the shape test above picked exactly one picture; a second match would
        // have opened a second dialog.
        QCOMPARE(watcher.opened, 1);
        QVERIFY(rightKind);
        QVERIFY(mainBlocked);
        QVERIFY(centred);
        QVERIFY(callsWhileOpen >= 4 * 2); // several probes, four calls each
        QVERIFY(main.isVisible());
    }
};

QTEST_MAIN(TestSecondaryDialogs)
#include "tst_secondarydialogs.moc"
