#pragma once

#include <QValidator>

class QLineEdit;

// Takes typed text only up to the field's visible width, as a field without
// automatic horizontal scrolling does. Text set by the program (a chosen list
// entry) is not validated and shows whole; deleting is always allowed.
class FieldWidthValidator : public QValidator
{
    Q_OBJECT

public:
    explicit FieldWidthValidator(QLineEdit* field);

    State validate(QString& input, int& pos) const override;

private:
    QLineEdit* m_field;
};
