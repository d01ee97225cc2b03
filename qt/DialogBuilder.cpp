#include "DialogBuilder.h"

#include "AccessibleFactory.h"
#include "CompiledImage.h"
#include "PictureControl.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTextEdit>
#include <QtMath>

#include <algorithm>

DialogBuilder::DialogBuilder(DialogTemplate dialogTemplate)
    : m_template(std::move(dialogTemplate))
{
}

void DialogBuilder::bindClass(int id, Factory factory)
{
    m_factories.insert(id, std::move(factory));
}

QString DialogBuilder::installedFace(const QString& templateFace)
{
    // Windows' dialog face is an alias, not a font; Liberation Sans (which our
    // scripts install) has Arial's widths, so the templates keep their layout.
    return templateFace == QLatin1String("MS Shell Dlg") ? QStringLiteral("Liberation Sans") : templateFace;
}

QFont DialogBuilder::dialogFont(const DialogTemplate& t)
{
    const QString face = installedFace(t.fontFace);
    QFont font(face);
    font.setPointSize(t.fontPoints);
    // Fontconfig answers a missing face with whatever it has, often a
    // monospaced one; say so rather than let it pass unnoticed.
    const QString got = QFontInfo(font).family();
    if (got.compare(face, Qt::CaseInsensitive) == 0)
        return font;
    static bool warned = false;
    if (!warned) {
        warned = true;
        qWarning("norvane: the dialog font \"%s\" is not installed (fontconfig offers \"%s\"); "
                 "using the system font, some texts may not fit",
                 qPrintable(face), qPrintable(got));
    }
    font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(t.fontPoints);
    return font;
}

QSize DialogBuilder::baseUnits(const QFont& font)
{
    // The average width of the 52 letters, rounded, as dialog units are defined.
    const QFontMetricsF fm(font);
    const int letters = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return QSize((letters / 26 + 1) / 2, fm.height());
}

QRect DialogBuilder::toPixels(const QRect& units, QSize base)
{
    const auto x = [&](int u) { return (u * base.width() + 2) / 4; };
    const auto y = [&](int u) { return (u * base.height() + 4) / 8; };
    return QRect(x(units.x()), y(units.y()), x(units.width()), y(units.height()));
}

QWidget* DialogBuilder::create(const ControlTemplate& c, QWidget* parent) const
{
    if (const auto f = m_factories.find(c.id); f != m_factories.end())
        return (*f)(parent);
    if (c.kind == "button" || c.kind == "defbutton") {
        auto* b = new QPushButton(c.text, parent);
        b->setDefault(c.kind == "defbutton");
        return b;
    }
    if (c.kind == "groupbox")
        return new QGroupBox(c.text, parent);
    if (c.kind == "edit") {
        auto* e = new QLineEdit(c.text, parent);
        e->setReadOnly(c.readOnly);
        e->setAlignment(c.rightAligned ? Qt::AlignRight : Qt::AlignLeft);
        if (c.readOnly) {
            // A read-only box has the dialog's background, as on Windows, so
            // it does not look as if it took typing.
            QPalette p = e->palette();
            for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                p.setBrush(group, QPalette::Base, p.brush(group, QPalette::Window));
            e->setPalette(p);
        }
        return e;
    }
    if (c.kind == "slider") {
        auto* s = new QSlider(Qt::Horizontal, parent);
        s->setTickPosition(QSlider::NoTicks);
        return s;
    }
    if (c.kind == "combo") {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        return combo;
    }
    if (c.kind == "list") {
        auto* list = new QListWidget(parent);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        return list;
    }
    if (c.kind == "number") {
        auto* number = new QSpinBox(parent);
        number->setValue(c.text.toInt());
        return number;
    }
    // The number box has its arrows itself: the spin control is its place.
    if (c.kind == "spin")
        return new QWidget(parent);
    if (c.kind == "picture")
        return new PictureControl(QPixmap::fromImage(CompiledImage::get(c.image)), parent);
    if (c.kind == "text") {
        auto* t = new QTextEdit(parent);
        t->setReadOnly(c.readOnly);
        t->setAcceptRichText(false);
        t->setLineWrapMode(QTextEdit::WidgetWidth);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return t;
    }
    auto* label = new QLabel(c.text, parent);
    label->setWordWrap(true);
    label->setAlignment((c.centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    return label;
}

void DialogBuilder::build(QDialog* dialog)
{
    AccessibleFactory::install();
    // A title bar with a close box and a fixed frame; no maximise box.
    Qt::WindowFlags flags = (m_template.appWindow ? Qt::Window : Qt::Dialog) | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    if (m_template.minimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    dialog->setWindowFlags(flags);

    const QFont font = dialogFont(m_template);
    dialog->setFont(font);
    // A line edit lays its text out in the application's font before it takes
    // its parent's, which would load that face for nothing: for the while the
    // controls are made, the application's font is the dialog's.
    const QFont applicationFont = QApplication::font();
    QApplication::setFont(font);
    // Qt names an untitled window after the program; a blank title shows no
    // text, as an empty caption does on Windows.
    dialog->setWindowTitle(m_template.caption.isEmpty() ? QStringLiteral(" ") : m_template.caption);
    const QSize base = baseUnits(font);
    const QFontMetricsF fm(font);

    QWidget* previousStop = nullptr;
    for (const ControlTemplate& c : m_template.controls) {
        QWidget* w = create(c, dialog);
        QRect r = toPixels(c.rect, base);
        // Pictures keep their image's size; a combo box's height in the
        // template includes its dropped list, the closed box is one line.
        if (c.kind == "picture")
            r.setSize(w->size());
        else if (c.kind == "combo")
            r.setHeight(w->sizeHint().height());
        else if (qobject_cast<QLabel*>(w) && !c.centered && r.height() < 2 * fm.lineSpacing())
            // Liberation Sans runs a pixel or two wider than the face the
            // template was drawn with; a one-line text takes those pixels
            // rather than break onto a second line that does not show.
            r.setWidth(std::max(r.width(), qCeil(fm.horizontalAdvance(c.text))));
        w->setGeometry(r);
        w->setVisible(!c.hidden && c.kind != "spin");
        w->setFocusPolicy(c.tabStop ? Qt::StrongFocus : Qt::NoFocus);
        if (!c.accessibleName.isEmpty())
            w->setAccessibleName(c.accessibleName);
        w->raise(); // later controls stack above earlier ones
        if (c.tabStop) {
            if (previousStop)
                QWidget::setTabOrder(previousStop, w);
            previousStop = w;
        }
        if (c.id != -1)
            m_controls.insert(c.id, w);
        m_ordered.append(w);
    }
    // A label names its control for screen readers; none has a mnemonic, so
    // the keys stay as they are.
    for (int i = 0; i < m_template.controls.size(); ++i)
        if (auto* label = qobject_cast<QLabel*>(m_ordered[i]); label && m_template.controls[i].labelFor != -1)
            label->setBuddy(control(m_template.controls[i].labelFor));
    QApplication::setFont(applicationFont);
    dialog->setFixedSize(toPixels(QRect(QPoint(0, 0), m_template.size), base).size());
}
