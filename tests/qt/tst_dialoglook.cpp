/*
 * Renders the real dialogs and measures them: whether texts fit their controls, the main dialog's
 * size in pixels, the fallback for a missing font, and the background of read-only boxes. Each
 * test that needs a dialog gets a new one from make, and shows it first where visibility or
 * painting matters. The pixel figures hold only with the intended font installed, so the tests
 * that depend on them also check which family was really used.
 */
#include "AboutVORN.h"
#include "DialogBuilder.h"
#include "FakeFileSystem.h"
#include "HelpDialog.h"
#include "KeepAliveDialog.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextLayout>
#include <QtMath>

#include <memory>

namespace {

// Compared with QFontInfo, which tells the family the system resolved to. QFont::family would
// merely repeat the one asked for.
const QString intendedFace = QStringLiteral("Liberation Sans");

// Draws the widget at a pixel ratio of 1, so that a position in the image is the same position in
// the widget on a scaled screen too.
QImage grabbed(QWidget* w)
{
    QImage image(w->size(), QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    w->render(&image);
    return image;
}

// The text broken between words into lines of at most width pixels, as a
// label wraps it: its widest line (wider where one word is) and its height.
QSize wrappedSize(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal widest = 0;
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // A word longer than the line is not broken, so this can exceed width; that is how the
        // caller notices a word that does not fit.
        widest = std::max(widest, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
    const QFontMetrics fm(font);
    // Leading lies between lines and not below the last: three lines with a spacing of 14 and a
    // leading of 1 need 41 pixels, not 42.
    return QSize(qCeil(widest), lines * fm.lineSpacing() - fm.leading());
}

// Global because a Qt message handler is a plain function and can't capture anything. A test
// clears it before installing the handler.
QStringList warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        warnings << text;
}

} // namespace

class TestDialogLook : public QObject
{
    Q_OBJECT

private:
    FakeFileSystem fs;

    // Any name other than "about" and "help" gives the main dialog. That one is handed a pointer
    // to fs, a member of the test object, which outlives the dialogs the tests hold as locals.
    std::unique_ptr<QDialog> make(const QString& which)
    {
        if (which == "about")
            return std::make_unique<AboutVORN>();
        if (which == "help")
            return std::make_unique<HelpDialog>();
        KeepAliveDialog::Engine engine;
        engine.fileSystem = &fs;
        engine.driveList = [](const keepalive::VolumeNames&) { return std::vector<std::string>{"/ [sda1, ext4]"}; };
        return std::make_unique<KeepAliveDialog>(engine);
    }

private slots:
    void everyTextFitsItsControlInTheIntendedFace_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("main") << "main";
        QTest::newRow("about") << "about";
        QTest::newRow("help") << "help";
    }
    void everyTextFitsItsControlInTheIntendedFace()
    {
        QFETCH(QString, which);
        const std::unique_ptr<QDialog> dialog = make(which);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

        int checked = 0;
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            // Labels the failure message. A group box has no "text" property, so it shows with its
            // class name alone.
            const QString name = w->metaObject()->className() + QStringLiteral(" ") + w->property("text").toString();
            const QFontMetrics fm(w->font());
            QSize need;
            QRect room;
            if (auto* label = qobject_cast<QLabel*>(w)) {
                // Static texts wrap at their width, as on Windows.
                room = label->contentsRect();
                // Wrapped at the room's own width, so a text that is too long fails by its height,
                // and by its width only where a single word is too wide.
                need = wrappedSize(label->text(), label->font(), room.width());
            } else if (auto* button = qobject_cast<QPushButton*>(w)) {
                QStyleOptionButton option;
                option.initFrom(button);
                option.text = button->text();
                // The style's area for the contents, which is smaller than the button.
                // TextShowMnemonic below leaves the ampersand of a shortcut out of the measured
                // width.
                room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
                need = fm.size(Qt::TextShowMnemonic, button->text());
            } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
                QStyleOptionGroupBox option;
                option.initFrom(group);
                option.text = group->title();
                option.subControls = QStyle::SC_GroupBoxLabel;
                // Cut to the group's own rectangle, since whatever part of the title lies outside
                // it would not be painted.
                room = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group)
                           .intersected(group->rect());
                // An empty title needs QSize(), which is -1 x -1 and so fits any room.
                need = group->title().isEmpty() ? QSize() : fm.size(Qt::TextShowMnemonic, group->title());
            } else {
                continue;
            }
            QVERIFY2(need.width() <= room.width() && need.height() <= room.height(),
                     qPrintable(QString("%1: needs %2 x %3, has %4 x %5").arg(name)
                         .arg(need.width()).arg(need.height()).arg(room.width()).arg(room.height())));
            QCOMPARE(QFontInfo(w->font()).family(), intendedFace);
            ++checked;
        }
        // Without this, a dialog in which no control was found would pass.
        QVERIFY(checked >= 1);
    }

    void theMainDialogHasItsTemplatesWidth()
    {
        // 319 dialog units at Liberation Sans 8 pt's base units, 6 x 12 at 96 dpi.
        const std::unique_ptr<QDialog> dialog = make("main");
        QCOMPARE(QFontInfo(dialog->font()).family(), intendedFace);
        QCOMPARE(DialogBuilder::baseUnits(dialog->font()), QSize(6, 12));
        // A horizontal dialog unit is a quarter of the base width: 319 * 6 / 4 = 478.5, rounded up
        // to 479.
        QCOMPARE(dialog->size(), QSize(479, 197));
    }

    void aMissingFaceIsReportedOnceAndTheSystemFontUsed()
    {
        DialogTemplate t;
        t.fontFace = QStringLiteral("Norvane No Such Face");
        t.fontPoints = 8;
        warnings.clear();
        // Installed around the two lookups only, so that no other warning is counted and the
        // previous handler is back before a check can leave the test.
        const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
        const QFont first = DialogBuilder::dialogFont(t);
        const QFont second = DialogBuilder::dialogFont(t);
        qInstallMessageHandler(previous);

        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains(t.fontFace), qPrintable(warnings[0]));
        QCOMPARE(first.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        // Only the family falls back; the size is still the template's.
        QCOMPARE(first.pointSize(), 8);
        QCOMPARE(second, first);
    }

    void readOnlyBoxesHaveTheDialogsBackground()
    {
        const std::unique_ptr<QDialog> dialog = make("main");
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const QColor grey = dialog->palette().color(QPalette::Window);
        int readOnly = 0;
        for (QLineEdit* box : dialog->findChildren<QLineEdit*>()) {
            if (!box->isVisible())
                continue;
            // Inside the frame, on the side the text does not take.
            const QImage image = grabbed(box);
            // Right-aligned text leaves the left side free, so x is 4 there; otherwise it is 5
            // pixels short of the width, such as 55 in a box 60 wide.
            const int x = box->alignment() & Qt::AlignRight ? 4 : image.width() - 5;
            const QColor inside = image.pixelColor(x, image.height() / 2);
            if (box->isReadOnly()) {
                QCOMPARE(inside, grey);
                ++readOnly;
            } else {
                QVERIFY(inside != grey); // the drive field takes typing and looks it
            }
        }
        // Makes sure the loop met both read-only boxes; the editable drive field is also a
        // QLineEdit and takes the other branch.
        QCOMPARE(readOnly, 2);
    }
};

QTEST_MAIN(TestDialogLook)
#include "tst_dialoglook.moc"
