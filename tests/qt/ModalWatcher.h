#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Waits, from inside whatever modal loop runs, for a modal window other than
// `except` to open and take the focus, and hands it to `onOpen` (which should
// close it). Before it has the focus, a key meant for it would reach the
// window beneath.
class ModalWatcher : public QObject
{
public:
    ModalWatcher(QWidget* except, std::function<void(QWidget*)> onOpen)
        : m_except(except), m_onOpen(std::move(onOpen))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            QWidget* focus = QApplication::focusWidget();
            const bool focused = modal && focus && (focus == modal || modal->isAncestorOf(focus));
            if (modal && modal != m_except && modal->isVisible() && modal != m_last && focused) {
                m_last = modal;
                ++opened;
                m_onOpen(modal);
            }
        });
        m_poll.start(5);
    }

    int opened = 0;

private:
    QWidget* m_except;
    std::function<void(QWidget*)> m_onOpen;
    QPointer<QWidget> m_last;
    QTimer m_poll;
};
