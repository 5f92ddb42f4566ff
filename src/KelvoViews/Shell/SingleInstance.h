#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace kelvo {

// One running program per user and store: a second start hands its
// command-line arguments to the program that runs already and exits, and
// the running one receives them (and raises its window).
//
// The channel is a local socket in the user's private runtime folder
// (XDG_RUNTIME_DIR, mode 0700), named after the store's folder so that a
// program with another data folder is another instance. The socket itself is
// readable by its owner only, and the server drops any peer whose user id is
// not its own. A message is one frame: the length (4 bytes, big-endian) and
// the arguments as a JSON array of texts in UTF-8, at most 1 MiB; the server
// answers one byte when it took them, so the sender knows before it exits.
//
// Later users: the Microsoft sign-in receives its "kelvotasks://auth…"
// callback URL through argumentsReceived, as the browser starts the program
// a second time with it.
//
// Main thread only. The sending side blocks for at most `timeout` (it runs
// before the event loop exists).
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    enum class Role {
        primary, // this process listens; go on starting
        secondary, // a running program took the arguments; exit
        failed, // neither worked; go on starting without the channel
    };

    explicit SingleInstance(QString serverName, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket path for the store kept in `storeFolder`: in the runtime
    // folder, "app.kelvo.Kelvo-" and a hash of the folder's path.
    static QString serverName(const QString &storeFolder);

    const QString &name() const { return m_name; }

    // What became of a message.
    enum class Delivery {
        delivered, // the running program confirmed it
        noProgram, // nothing listens at the name (none, a dead one's socket, or
                   // one that stopped listening before it answered)
        noAnswer, // a program listens but did not confirm in time
    };

    // Hands `arguments` to a running program, or becomes the one that
    // receives them. A socket left behind by a program that died is
    // replaced; one whose program is alive but busy (still starting) is
    // waited for up to `timeoutMs`, and never taken over.
    Role start(const QStringList &arguments, int timeoutMs = 10000);

    // Sends `arguments` to the program listening at the name.
    Delivery send(const QStringList &arguments, int timeoutMs = 10000) const;

    bool isListening() const;
    // Lets go of the name, for a program that is ending (its window gone):
    // a start from now on becomes the program that receives arguments.
    void stopListening();

    // The largest message accepted.
    static constexpr qint64 maximumMessageSize = 1024 * 1024;

Q_SIGNALS:
    // Another start of the program handed over these arguments (its
    // command line without the program name).
    void argumentsReceived(const QStringList &arguments);

private:
    bool listen();
    void acceptConnections();
    void readMessage(QLocalSocket *socket);

    QString m_name;
    QLocalServer *m_server = nullptr; // child, or null before listen()
};

} // namespace kelvo
