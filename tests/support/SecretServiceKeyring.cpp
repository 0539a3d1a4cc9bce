// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "SecretServiceKeyring.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>

namespace {

const QString service = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString loginCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");
// gnome-keyring's own interface for unlocking with a known password.
const QString internalInterface = QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface");
// One limit serves the blocking D-Bus calls below as well as the waits for the daemon's start and
// for its standard input.
constexpr int callLimitMs = PrivateBus::CallLimitMs;

// The Secret Service's Secret struct, (oayays).
struct Secret
{
    // The fields stand in the order of the signature: o is the session, the first ay the
    // parameters, the second ay the value, s the content type. Both streaming operators below have
    // to keep that order.
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// QtDBus calls this to marshal a Secret held in a QVariant, and derives the type's signature from
// what it writes. beginStructure() and endStructure() supply the parentheses of (oayays); without
// them the four fields would go out as separate values.
QDBusArgument &operator<<(QDBusArgument &argument, const Secret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

// Mirrors the writer field by field. secret() reads the GetSecret reply through it.
const QDBusArgument &operator>>(const QDBusArgument &argument, Secret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(Secret)

SecretServiceKeyring::SecretServiceKeyring() : m_bus(QStringLiteral("secret-service-keyring-%1").arg(quintptr(this)))
{
    // QtDBus can marshal these types from a QVariant only once they are registered, so this comes
    // before any call: Secret is for unlock(), the string map (a{ss}) for the SearchItems
    // attributes. Registering again for a second fixture does no harm.
    qDBusRegisterMetaType<Secret>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
    PrivateBus::dieWithParent(m_keyring);
}

SecretServiceKeyring::~SecretServiceKeyring()
{
    // The body of the destructor runs before the members are destroyed, so the daemon is stopped
    // while m_bus still exists.
    PrivateBus::stopProcess(m_keyring);
}

bool SecretServiceKeyring::startBus()
{
    if (!m_bus.start()) {
        m_error = m_bus.error();
        return false;
    }
    return true;
}

QDBusConnection SecretServiceKeyring::bus() const
{
    // This is the private bus's own connection, so the fixture's calls reach the daemon whether or
    // not useAsSessionBus() was called.
    return m_bus.connection();
}

void SecretServiceKeyring::useAsSessionBus() const
{
    // Needs startBus() first, which gives the bus its address. A session bus connection that is
    // already open stays where it is.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
}

bool SecretServiceKeyring::startKeyring(const QByteArray &password)
{
    // Kept because unlock() has to present the same bytes again later.
    m_password = password;
    const QString home = m_bus.filePath(QStringLiteral("home"));
    const QString runtime = m_bus.filePath(QStringLiteral("runtime"));
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    QDir().mkpath(runtime);
    // The XDG rules want the runtime folder open to its owner alone, that is mode 0700.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Passed explicitly, since startKeyring() usually runs before useAsSessionBus(), when this
    // process's own variable does not yet name the private bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_keyring.setProcessEnvironment(environment);
    // The daemon's error messages appear among the test's own, while its standard output is
    // discarded.
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_keyring.setStandardOutputFile(QProcess::nullDevice());
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(callLimitMs)) {
        m_error = QStringLiteral("gnome-keyring-daemon does not start: ") + m_keyring.errorString();
        return false;
    }
    // --unlock reads the login password from standard input, up to its end.
    m_keyring.write(password);
    m_keyring.waitForBytesWritten(callLimitMs);
    // Without this end of input the daemon would go on waiting for the rest of the password, and
    // the wait for its name below would fail.
    m_keyring.closeWriteChannel();

    // The daemon reads the password and opens the login keyring before it
    // takes its name on the bus.
    if (!m_bus.waitForService(service, true, &m_keyring)) {
        m_error = QStringLiteral("gnome-keyring does not appear on the bus (is gnome-keyring installed?)");
        return false;
    }
    // isLocked() answers true when the call fails too, so a daemon that has its name but no
    // readable login collection also ends here.
    if (isLocked()) {
        m_error = QStringLiteral("the login keyring is not unlocked");
        return false;
    }
    return true;
}

bool SecretServiceKeyring::lock()
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, servicePath, serviceInterface, QStringLiteral("Lock"));
    // Lock takes a list of object paths (ao), so even a single collection is wrapped in a list.
    message.setArguments({QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(loginCollection)})});
    const QDBusMessage reply = bus().call(message, QDBus::Block, callLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = QStringLiteral("Lock: ") + reply.errorMessage();
        return false;
    }
    // A reply to Lock only means that the call was accepted, so the result is taken from the
    // collection's Locked property.
    return isLocked();
}

// Opens a session that carries secrets unencrypted and returns its object path, or an empty string
// with the reason in m_error, which is mutable for the sake of const methods like this one.
// unlock() and secret() both need such a path to pass a secret.
QString SecretServiceKeyring::openPlainSession() const
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, servicePath, serviceInterface, QStringLiteral("OpenSession"));
    // The second parameter has the D-Bus type variant, hence the QDBusVariant; a bare QString
    // would be sent as a string and change the call's signature.
    message.setArguments({QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    const QDBusMessage reply = bus().call(message, QDBus::Block, callLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = QStringLiteral("OpenSession: ") + reply.errorMessage();
        return {};
    }
    // The reply holds the algorithm's output first and the session path second, so the path is
    // argument 1.
    return reply.arguments().value(1).value<QDBusObjectPath>().path();
}

bool SecretServiceKeyring::unlock()
{
    const QString session = openPlainSession();
    if (session.isEmpty())
        return false;
    // The parameters stay empty because a plain session has no cipher to describe. The password is
    // the one given to startKeyring(), so that has to run first.
    const Secret master{QDBusObjectPath(session), {}, m_password, QStringLiteral("text/plain")};
    QDBusMessage message = QDBusMessage::createMethodCall(service, servicePath, internalInterface,
                                                          QStringLiteral("UnlockWithMasterPassword"));
    message.setArguments({QVariant::fromValue(QDBusObjectPath(loginCollection)), QVariant::fromValue(master)});
    const QDBusMessage reply = bus().call(message, QDBus::Block, callLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = QStringLiteral("UnlockWithMasterPassword: ") + reply.errorMessage();
        return false;
    }
    return !isLocked();
}

// A failed call counts as locked, so startKeyring() and unlock() cannot report success without an
// answer from the daemon.
bool SecretServiceKeyring::isLocked() const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, loginCollection,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message.setArguments({QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    const QDBusMessage reply = bus().call(message, QDBus::Block, callLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return true; // not there yet, or gone
    // Properties.Get returns its value inside a variant, so the bool has to be unwrapped from a
    // QDBusVariant.
    return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

namespace {

// qdbus_cast takes the list whether it is still a marshalled QDBusArgument or already converted; a
// missing argument gives an empty list.
QStringList pathsIn(const QVariant &value)
{
    QStringList paths;
    for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(value))
        paths.append(path.path());
    return paths;
}

} // namespace

// The parameter is named serviceName because service would hide the constant with the bus name
// used in the call. A failed search gives -1, which keeps it apart from 0 for no entry.
int SecretServiceKeyring::entryCount(const QString &account, const QString &serviceName) const
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, servicePath, serviceInterface, QStringLiteral("SearchItems"));
    const QMap<QString, QString> attributes{{QStringLiteral("user"), account}, {QStringLiteral("server"), serviceName}};
    message.setArguments({QVariant::fromValue(attributes)});
    const QDBusMessage reply = bus().call(message, QDBus::Block, callLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = QStringLiteral("SearchItems: ") + reply.errorMessage();
        return -1;
    }
    // SearchItems returns unlocked items first and locked ones second. With one unlocked and two
    // locked matches the result is 3.
    return int(pathsIn(reply.arguments().value(0)).size() + pathsIn(reply.arguments().value(1)).size());
}

std::optional<QByteArray> SecretServiceKeyring::secret(const QString &account, const QString &serviceName) const
{
    QDBusMessage search =
        QDBusMessage::createMethodCall(service, servicePath, serviceInterface, QStringLiteral("SearchItems"));
    const QMap<QString, QString> attributes{{QStringLiteral("user"), account}, {QStringLiteral("server"), serviceName}};
    search.setArguments({QVariant::fromValue(attributes)});
    const QDBusMessage found = bus().call(search, QDBus::Block, callLimitMs);
    if (found.type() != QDBusMessage::ReplyMessage) {
        m_error = QStringLiteral("SearchItems: ") + found.errorMessage();
        return std::nullopt;
    }
    // Only the unlocked list is used, so an entry in a locked keyring gives nothing, just like a
    // missing one, and m_error stays as it was.
    const QStringList items = pathsIn(found.arguments().value(0));
    if (items.isEmpty())
        return std::nullopt;
    const QString session = openPlainSession();
    if (session.isEmpty())
        return std::nullopt;
    // GetSecret is a method of the item itself, so the call goes to the item's path; if several
    // match, the first is taken.
    QDBusMessage get = QDBusMessage::createMethodCall(service, items.first(), QStringLiteral("org.freedesktop.Secret.Item"),
                                                      QStringLiteral("GetSecret"));
    get.setArguments({QVariant::fromValue(QDBusObjectPath(session))});
    const QDBusMessage reply = bus().call(get, QDBus::Block, callLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = QStringLiteral("GetSecret: ") + reply.errorMessage();
        return std::nullopt;
    }
    Secret value;
    // The struct arrives still marshalled and is read by the operator above. The session is plain,
    // so the value needs no decryption, and an empty secret still differs from std::nullopt.
    reply.arguments().value(0).value<QDBusArgument>() >> value;
    return value.value;
}
