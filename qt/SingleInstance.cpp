/*
 * Decides by a local socket which process stays. claim() first tries as a client and, once
 * connected, sends one line and gives way; otherwise it becomes the server and turns each such
 * line into chooseAsked().
 */
#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// The newline marks the message as complete for the reader.
constexpr char kChoose[] = "choose\n";
constexpr int kAnswerMs = 10000;

} // namespace

QString SingleInstance::defaultName()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/norvane-signin");
    return QDir::tempPath() + QStringLiteral("/norvane-signin-%1").arg(getuid());
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
{
}

bool SingleInstance::claim()
{
    QLocalSocket other;
    other.connectToServer(m_name);
    if (other.waitForConnected(kAnswerMs)) {
        other.write(kChoose);
        // Sent here and now, as the caller may end before an event loop runs.
        other.waitForBytesWritten(kAnswerMs);
        other.disconnectFromServer();
        return false;
    }
    // Nobody answers: a socket left by one that ended is no one's.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    // Takes effect only when set before listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name))
        return true; // runs all the same, alone as far as it can tell
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // An incomplete line stays buffered until more arrives; readLine() keeps the
                // newline, so it matches kChoose.
                if (socket->canReadLine() && socket->readLine() == kChoose)
                    emit chooseAsked();
            });
        }
    });
    return true;
}
