#pragma once

#include <QAccessibleInterface>
#include <QPointer>
#include <QWidget>

// One line a screen reader should speak though the focus is elsewhere: a
// notification that appears over the control it comes from. It keeps the
// text it was made with, so a reader slower than the line's successor still
// speaks this line.
class NotificationAccessible : public QAccessibleInterface
{
public:
    NotificationAccessible(QString text, QWidget* source);

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

private:
    QString m_text;
    QPointer<QWidget> m_source;
};
