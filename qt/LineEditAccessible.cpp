/*
 * Answers a screen reader's questions about a QLineEdit and carries out its edits, asking the
 * field afresh each time and keeping no copy of its text or cursor. What is read out comes from
 * shownText, so a field whose echo mode is not Normal has no characters, rectangles or segments to
 * report. The boundary queries turn their offset into a real one with resolve, let TextSegments
 * find the range and return it through piece. The editing calls meet in replaceText, which works
 * on the field's real text.
 */
#include "LineEditAccessible.h"

#include "TextSegments.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QValidator>

#include <algorithm>

LineEditAccessible::LineEditAccessible(QLineEdit* lineEdit)
    : QAccessibleWidget(lineEdit, QAccessible::EditableText)
{
}

QLineEdit* LineEditAccessible::lineEdit() const
{
    return static_cast<QLineEdit*>(widget());
}

void* LineEditAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The casts matter: each interface is a separate base at its own address inside the object,
    // and the caller turns the void pointer straight back into that interface.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface && !lineEdit()->isReadOnly())
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State LineEditAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = lineEdit()->isReadOnly();
    state.editable = !lineEdit()->isReadOnly();
    state.selectableText = true;
    // Every mode but Normal counts as a password, by the same test that makes shownText empty.
    state.passwordEdit = lineEdit()->echoMode() != QLineEdit::Normal;
    return state;
}

QString LineEditAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return shownText();
    return QAccessibleWidget::text(type);
}

QString LineEditAccessible::shownText() const
{
    return lineEdit()->echoMode() == QLineEdit::Normal ? lineEdit()->text() : QString();
}

int LineEditAccessible::resolve(int offset) const
{
    // Other negative offsets pass through unchanged, for the caller to deal with.
    return offset == -2 ? lineEdit()->cursorPosition() : offset;
}

void LineEditAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    // A QLineEdit has at most one selection, so index 0 is the only one that can exist; otherwise
    // both offsets stay 0.
    if (selectionIndex != 0 || !lineEdit()->hasSelectedText())
        return;
    *startOffset = lineEdit()->selectionStart();
    *endOffset = lineEdit()->selectionEnd();
}

int LineEditAccessible::selectionCount() const
{
    return lineEdit()->hasSelectedText() ? 1 : 0;
}

void LineEditAccessible::addSelection(int startOffset, int endOffset)
{
    // With room for a single selection, adding one replaces the one before.
    setSelection(0, startOffset, endOffset);
}

void LineEditAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        lineEdit()->deselect();
}

void LineEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const int length = characterCount();
    // QLineEdit ignores a start outside its text, hence the clamping. An end before the start
    // gives a negative length, which selects backwards: 5 to 2 becomes setSelection(5, -3), with
    // the cursor left at 2.
    startOffset = std::clamp(startOffset, 0, length);
    endOffset = std::clamp(endOffset, 0, length);
    lineEdit()->setSelection(startOffset, endOffset - startOffset);
}

int LineEditAccessible::cursorPosition() const
{
    return lineEdit()->cursorPosition();
}

void LineEditAccessible::setCursorPosition(int position)
{
    lineEdit()->setCursorPosition(position);
}

QString LineEditAccessible::text(int startOffset, int endOffset) const
{
    const QString all = shownText();
    // The start is clamped first because it is the lower bound for the end, and std::clamp needs
    // its bounds in order. In a text of five characters, 3 to -1 reads the last two and 4 to 2
    // reads nothing.
    startOffset = std::clamp(startOffset, 0, int(all.size()));
    // -1 reads to the end.
    endOffset = endOffset < 0 ? int(all.size()) : std::clamp(endOffset, startOffset, int(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
}

// The range's second number is one past its last character, so 4 and 9 give five characters.
QString LineEditAccessible::piece(std::pair<int, int> range, int* startOffset, int* endOffset) const
{
    *startOffset = range.first;
    *endOffset = range.second;
    return shownText().mid(range.first, range.second - range.first);
}

QString LineEditAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const
{
    return piece(TextSegments(shownText(), boundaryType).before(resolve(offset)), startOffset, endOffset);
}

QString LineEditAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const
{
    return piece(TextSegments(shownText(), boundaryType).after(resolve(offset)), startOffset, endOffset);
}

QString LineEditAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const
{
    return piece(TextSegments(shownText(), boundaryType).at(resolve(offset)), startOffset, endOffset);
}

int LineEditAccessible::characterCount() const
{
    return int(shownText().size());
}

QRect LineEditAccessible::characterRect(int offset) const
{
    QLineEdit* edit = lineEdit();
    const QString all = shownText();
    if (offset < 0 || offset >= all.size())
        return {};
    // Laid out from where the field last drew its caret, so scrolled and
    // aligned as the user sees it: Qt's caret box begins a few pixels
    // before the caret.
    constexpr int kCaretBoxLead = 4;
    const QFontMetrics fm(edit->font());
    const QRect caretBox = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The x at which the whole text would begin, negative once the field has scrolled: a caret box
    // at 52 with 60 pixels of text before the caret gives 52 + 4 - 60 = -4.
    const int origin = caretBox.x() + kCaretBoxLead - fm.horizontalAdvance(all.left(edit->cursorPosition()));
    // From where this character begins to where the next one does, so that
    // the boxes tile the line as the characters are drawn, kerning and all.
    const int x = origin + fm.horizontalAdvance(all.left(offset));
    const int next = origin + fm.horizontalAdvance(all.left(offset + 1));
    const QRect line = edit->contentsRect().marginsRemoved(edit->textMargins());
    const QRect local(x, line.center().y() - fm.height() / 2, next - x, fm.height());
    // Laid out in the field's own coordinates, but readers work in screen coordinates.
    return QRect(edit->mapToGlobal(local.topLeft()), local.size());
}

// The character whose box holds the point, as characterRect lays them out;
// QLineEdit's own answer is the nearest gap between characters, one too far
// on a character's right half.
int LineEditAccessible::offsetAtPoint(const QPoint& point) const
{
    for (int offset = 0; offset < characterCount(); ++offset) {
        const QRect box = characterRect(offset);
        // Height is checked against the whole field, not the character's box, and that check also
        // drops characters scrolled out of sight. QRect's right edge is its last pixel, so a box
        // at 10 of width 7 ends at 16 and the next begins at 17 without overlap.
        if (point.x() >= box.left() && point.x() <= box.right() && lineEdit()->rect().contains(lineEdit()->mapFromGlobal(point)))
            return offset;
    }
    return -1;
}

void LineEditAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    Q_UNUSED(startIndex);
    // QLineEdit scrolls to keep its cursor visible, so moving the cursor brings the text into
    // view; it also clears any selection.
    lineEdit()->setCursorPosition(endIndex);
}

QString LineEditAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // One run of the field's own look over the whole text.
    const int length = characterCount();
    // The offset just past the last character is accepted, as the cursor can stand there: with
    // five characters, 5 gets the run and 6 gets -1.
    if (resolve(offset) < 0 || resolve(offset) > length) {
        *startOffset = *endOffset = -1;
        return {};
    }
    *startOffset = 0;
    *endOffset = length;
    return {};
}

void LineEditAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void LineEditAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

void LineEditAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    QLineEdit* edit = lineEdit();
    if (edit->isReadOnly())
        return;
    // Measured on the real text, not shownText, or an edit to a hidden field would take its length
    // as 0.
    const int length = int(edit->text().size());
    startOffset = std::clamp(startOffset, 0, length);
    endOffset = std::clamp(endOffset, startOffset, length);
    QString changed = edit->text().replace(startOffset, endOffset - startOffset, text);
    // What the keyboard could not type, a reader cannot put in either.
    int cursor = startOffset + int(text.size());
    // The validator may alter both the text and the cursor, and its versions are the ones used
    // below. Intermediate passes, as it does while typing.
    if (const QValidator* validator = edit->validator(); validator && validator->validate(changed, cursor) == QValidator::Invalid)
        return;
    // setText puts the cursor at the end, so it is placed afterwards: "XYZ" over 2 to 4 of
    // "abcdef" gives "abXYZef" with the cursor at 5.
    edit->setText(changed);
    edit->setCursorPosition(cursor);
}
