#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// The link between launches of Murlowe: the running instance listens on a local socket in the
// user's runtime directory, and a second launch hands its arguments over (a sign-in callback URL,
// or nothing but the wish to be reopened) and exits. Only processes of the same user are heard.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~InstanceChannel() override;

    static QString defaultSocketPath();

    // Second launch: true when a running instance received the arguments.
    static bool handOver(const QStringList& arguments, const QString& socketPath = defaultSocketPath(),
                         int timeoutMs = 3000);

    // The process that listens on the socket, if one does.
    static std::optional<qint64> holder(const QString& socketPath = defaultSocketPath());

    // Running instance: false when another live instance already holds the socket.
    bool listen();
    QString socketPath() const { return m_socketPath; }

signals:
    void argumentsReceived(const QStringList& arguments);

private:
    void accept(QLocalSocket* socket);
    void readFrom(QLocalSocket* socket);

    QString m_socketPath;
    std::unique_ptr<QLocalServer> m_server;
};
