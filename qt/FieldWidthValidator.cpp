#include "FieldWidthValidator.h"

#include <QLineEdit>

FieldWidthValidator::FieldWidthValidator(QLineEdit* field)
    : QValidator(field)
    , m_field(field)
{
}

QValidator::State FieldWidthValidator::validate(QString& input, int&) const
{
    if (input.size() < m_field->text().size())
        return Acceptable;
    // The line edit keeps a margin of 2 pixels each side and one for the cursor.
    const QMargins margins = m_field->textMargins();
    const int room = m_field->contentsRect().width() - margins.left() - margins.right() - 5;
    return m_field->fontMetrics().horizontalAdvance(input) <= room ? Acceptable : Invalid;
}
