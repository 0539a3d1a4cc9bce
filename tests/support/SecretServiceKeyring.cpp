#include "SecretServiceKeyring.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <signal.h>
#include <sys/prctl.h>

namespace {

const QString service = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString loginCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");
// gnome-keyring's own interface for unlocking with a known password.
const QString internalInterface = QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface");
constexpr int callLimitMs = 10'000;

void dieWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// The Secret Service's Secret struct, (oayays).
struct Secret
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &argument, const Secret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Secret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(Secret)

SecretServiceKeyring::SecretServiceKeyring()
    : m_connectionName(QStringLiteral("secret-service-keyring-%1").arg(quintptr(this)))
{
    qDBusRegisterMetaType<Secret>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
    dieWithParent(m_daemon);
    dieWithParent(m_keyring);
}

SecretServiceKeyring::~SecretServiceKeyring()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
    stopProcess(m_keyring);
    stopProcess(m_daemon);
}

void SecretServiceKeyring::stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool SecretServiceKeyring::startBus()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) {
        m_error = config.errorString();
        return false;
    }
    // Anyone may own any name; no service is started on demand, so there is
    // no prompter and no second keyring.
    config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                     .arg(m_dir.path())
                     .toUtf8());
    config.close();

    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(callLimitMs)) {
        m_error = QStringLiteral("dbus-daemon does not start: ") + m_daemon.errorString();
        return false;
    }
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(callLimitMs)) {
            m_error = QStringLiteral("dbus-daemon gives no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
            return false;
        }
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (!QDBusConnection::connectToBus(m_address, m_connectionName).isConnected()) {
        m_error = QStringLiteral("cannot connect to the private bus at ") + m_address;
        return false;
    }
    return true;
}

QDBusConnection SecretServiceKeyring::bus() const
{
    return QDBusConnection(m_connectionName);
}

void SecretServiceKeyring::useAsSessionBus() const
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

bool SecretServiceKeyring::startKeyring(const QByteArray &password)
{
    m_password = password;
    const QString home = m_dir.filePath(QStringLiteral("home"));
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_keyring.setProcessEnvironment(environment);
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
    m_keyring.closeWriteChannel();

    // The daemon reads the password and opens the login keyring before it
    // takes its name on the bus.
    QDBusServiceWatcher watcher(service, bus(), QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QObject::connect(&m_keyring, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(callLimitMs);
    while (!bus().interface()->isServiceRegistered(service).value()) {
        if (!limit.isActive() || m_keyring.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("gnome-keyring does not appear on the bus (is gnome-keyring installed?)");
            return false;
        }
        loop.exec();
    }
    if (isLocked()) {
        m_error = QStringLiteral("the login keyring is not unlocked");
        return false;
    }
    return true;
}

bool SecretServiceKeyring::lock()
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, servicePath, serviceInterface, QStringLiteral("Lock"));
    message.setArguments({QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(loginCollection)})});
    const QDBusMessage reply = bus().call(message, QDBus::Block, callLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = QStringLiteral("Lock: ") + reply.errorMessage();
        return false;
    }
    return isLocked();
}

QString SecretServiceKeyring::openPlainSession() const
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, servicePath, serviceInterface, QStringLiteral("OpenSession"));
    message.setArguments({QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    const QDBusMessage reply = bus().call(message, QDBus::Block, callLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = QStringLiteral("OpenSession: ") + reply.errorMessage();
        return {};
    }
    return reply.arguments().value(1).value<QDBusObjectPath>().path();
}

bool SecretServiceKeyring::unlock()
{
    const QString session = openPlainSession();
    if (session.isEmpty())
        return false;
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

bool SecretServiceKeyring::isLocked() const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, loginCollection,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message.setArguments({QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    const QDBusMessage reply = bus().call(message, QDBus::Block, callLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return true; // not there yet, or gone
    return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

namespace {

QStringList pathsIn(const QVariant &value)
{
    QStringList paths;
    for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(value))
        paths.append(path.path());
    return paths;
}

} // namespace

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
    const QStringList items = pathsIn(found.arguments().value(0));
    if (items.isEmpty())
        return std::nullopt;
    const QString session = openPlainSession();
    if (session.isEmpty())
        return std::nullopt;
    QDBusMessage get = QDBusMessage::createMethodCall(service, items.first(), QStringLiteral("org.freedesktop.Secret.Item"),
                                                      QStringLiteral("GetSecret"));
    get.setArguments({QVariant::fromValue(QDBusObjectPath(session))});
    const QDBusMessage reply = bus().call(get, QDBus::Block, callLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = QStringLiteral("GetSecret: ") + reply.errorMessage();
        return std::nullopt;
    }
    Secret value;
    reply.arguments().value(0).value<QDBusArgument>() >> value;
    return value.value;
}
