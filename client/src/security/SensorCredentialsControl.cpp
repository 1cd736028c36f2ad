/*
 * Keeps two maps, the lidars by address and the staged credential edits by lidar name, and turns
 * the edits into server commands. Edits come from the operator or a vault file; applyChanges sends
 * them, and each stays staged until a reply confirms it or a fresh list from the server replaces
 * the local state. Replies pass through send(), which queues them to the control's thread, where
 * the handlers update both maps and emit the change signals. Several paths let both maps point to
 * one entry, so a change made in place shows in both.
 */
#include "security/SensorCredentialsControl.h"

#include "messages/UiMsgStream.h"
#include "security/SensorObject.h"
#include "tavrix_client/TavrixClient.h"

#include <grpc_client/CommandInterfaceClientLidarCredentials.h>
#include <secure_vault/LidarSecureVaultManager.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtDebug>

namespace korvanta::qml {

namespace {

using korvanta::json::CommandInterfaceClientLidarCredentials;
using korvanta::vault::lidar::LidarSecureVaultManager;

const char* outcome(bool failed) { return failed ? "FAILED" : "SUCCESS"; }

// Text that is no JSON object gives an empty object, so the callers' lookups find nothing and need
// no parse check of their own.
QJsonObject replyObject(const QString& reply)
{
    return QJsonDocument::fromJson(reply.toUtf8()).object();
}

// The server writes its flags as texts; a JSON boolean means the same.
bool isTrue(const QJsonValue& value)
{
    // The text comparison is exact: "True" or a number counts as false.
    return value.isBool() ? value.toBool() : value.toString() == QLatin1String("true");
}

bool sameValues(const vault::lidar::CredentialInfo& a, const vault::lidar::CredentialInfo& b)
{
    return a.name == b.name && a.host == b.host && a.user_name == b.user_name &&
           a.password == b.password;
}

bool sendThroughClient(const std::stringstream& text, tavrix::JsonReplyFunc reply)
{
    tavrix::TavrixClient* client = tavrix::TavrixClient::getInstance();
    if (client == nullptr)
        return false;
    client->sendJsonMessage(text, std::move(reply));
    return true;
}

// Level 1, used for a vault without entries, is logged as a warning; level 2, used for a refused
// set command, as critical.
void postMessage(int level, const QString& text)
{
    // The control has no logger of its own: Qt's log carries the text.
    if (level >= 2)
        qCritical().noquote() << text;
    else
        qWarning().noquote() << text;
    tavrix::messaging::UiMsgStream msg(nullptr, level, false);
    msg.title() << "Sensor Credentials";
    msg.text() << text;
}

} // namespace

SensorCredentialsControl* SensorCredentialsControl::instance()
{
    // The static is initialised once, even when first calls race, and the object is never deleted.
    static SensorCredentialsControl* const control = new SensorCredentialsControl();
    return control;
}

SensorCredentialsControl::SensorCredentialsControl() = default;

// An empty function tests false in send(), which then falls back to sendThroughClient.
void SensorCredentialsControl::setJsonSender(JsonSender sender) { sender_ = std::move(sender); }

void SensorCredentialsControl::updateSensorNames(const QMap<QString, QString>& namesByAddress)
{
    qDebug() << "GetSensorsUnsecured";
    // Read before the maps are cleared; afterwards hasChanges() is false in any case and the
    // dropped edits would go unannounced.
    const bool hadChanges = hasChanges();
    sensors_.clear();
    pendingEdits_.clear();
    authFailedHosts_.clear();
    for (auto it = namesByAddress.begin(); it != namesByAddress.end(); ++it) {
        // The user name starts empty, so a lidar reads as unsecured until a server reply, a vault
        // file or a staged edit says otherwise.
        sensors_[it.key()] = std::make_shared<CredentialInfo>(
            CredentialInfo{it.value().toStdString(), it.key().toStdString(), {}, {}});
    }
    Q_EMIT sensorNameListChanged();
    // hasChanges changed with the dropped edits.
    if (hadChanges)
        Q_EMIT credsChanged();
}

QMap<QString, QString> SensorCredentialsControl::sensorNames() const
{
    QMap<QString, QString> names;
    for (const auto& [host, info] : sensors_)
        names.insert(host, QString::fromStdString(info->name));
    return names;
}

QList<QObject*> SensorCredentialsControl::sensorNameList()
{
    for (QObject* object : qAsConst(sensorObjects_))
        object->deleteLater();
    sensorObjects_.clear();
    // Hosts are visited in order, so the lowest host of a name decides.
    std::map<QString, bool> authFailedByName;
    // emplace keeps the first entry of a name. If hosts "a" and "b" are both named "Front", the
    // list has one "Front", with the failure mark of "a".
    for (const auto& [host, info] : sensors_)
        authFailedByName.emplace(QString::fromStdString(info->name),
                                 authFailedHosts_.contains(host));
    for (const auto& [name, authFailed] : authFailedByName)
        sensorObjects_.append(new SensorObject(name, isSecure(name), authFailed, this));
    return sensorObjects_;
}

QString SensorCredentialsControl::fileName() const { return QFileInfo(vaultPath_).fileName(); }

SensorCredentialsControl::CredentialPtr
SensorCredentialsControl::lidarByName(const QString& name) const
{
    // The pointer returned is the list's own entry, not a copy, so a change made through it
    // changes the list.
    const std::string wanted = name.toStdString();
    for (const auto& entry : sensors_) {
        if (entry.second->name == wanted)
            return entry.second;
    }
    return nullptr;
}

bool SensorCredentialsControl::isSecure(const QString& name) const
{
    // The staged edit is asked first because a set staged by hand has an entry of its own: the
    // lidar's user name stays as it was until the server confirms, and alone would show the old
    // state.
    const auto pending = pendingEdits_.find(name);
    if (pending != pendingEdits_.end())
        return !pending->second->user_name.empty();
    const CredentialPtr lidar = lidarByName(name);
    return lidar && !lidar->user_name.empty();
}

void SensorCredentialsControl::notifyHostAuthFailed(const QString& host)
{
    // The mark stays until updateSensorNames rebuilds the list.
    authFailedHosts_.insert(host);
    Q_EMIT sensorNameListChanged();
}

void SensorCredentialsControl::editSetSensorCredentialsByName(const QString& name,
                                                              const QString& userName,
                                                              const QString& password)
{
    const CredentialPtr lidar = name.isEmpty() ? nullptr : lidarByName(name);
    if (!lidar || userName.isEmpty() || password.isEmpty())
        return;
    // A new entry each time, so the lidar keeps its last known state, and dropApplied can tell by
    // the pointer that a reply belongs to an earlier edit of the same name. The password is
    // encrypted here because applyChanges sends it as it is stored.
    pendingEdits_[name] = std::make_shared<CredentialInfo>(CredentialInfo{
        name.toStdString(), lidar->host, userName.toStdString(),
        LidarSecureVaultManager::getInstance().getEncryptedString(password.toStdString())});
    Q_EMIT sensorNameListChanged();
    Q_EMIT credsChanged();
}

void SensorCredentialsControl::editRemoveSensorCredentialsByName(const QString& name)
{
    const CredentialPtr lidar = name.isEmpty() ? nullptr : lidarByName(name);
    if (!lidar)
        return;
    // The empty user name is what makes applyChanges treat the edit as a removal. It is cleared in
    // the lidar's own entry, and an edit staged earlier under this name is replaced.
    lidar->user_name.clear();
    pendingEdits_[name] = lidar;
    Q_EMIT sensorNameListChanged();
    Q_EMIT credsChanged();
}

void SensorCredentialsControl::readVault(const QString& fileUrl)
{
    const QUrl url(fileUrl);
    // A file URL becomes a path; anything else is taken as a path already. It is stored before the
    // vault is read because the message below gets its file name from it.
    vaultPath_ = url.isLocalFile() ? url.toLocalFile() : fileUrl;
    auto& vault = LidarSecureVaultManager::getInstance();
    vault.openSecureVault(vaultPath_.toStdWString());
    const std::vector<CredentialInfo> entries = vault.getLidarCredentialsList();
    if (entries.empty())
        postMessage(1,
                    QStringLiteral("No lidar credentials could be read from %1").arg(fileName()));
    for (const CredentialInfo& entry : entries) {
        const auto lidar = sensors_.find(QString::fromStdString(entry.host));
        // Vault entries for hosts that are not in the current list are neither shown nor staged.
        if (lidar == sensors_.end())
            continue;
        auto copy = std::make_shared<CredentialInfo>(entry);
        // Staged edits are keyed and looked up by the list's name, so it replaces whatever name
        // the vault holds.
        copy->name = lidar->second->name;
        // The pointer is replaced instead of the entry being overwritten. A staged removal may
        // share the old entry, and writing the vault's user name into that would turn the removal
        // into a set.
        lidar->second = copy;
        // An edit the operator staged already wins over the file.
        pendingEdits_.emplace(QString::fromStdString(copy->name), copy);
    }
    Q_EMIT sensorNameListChanged();
    Q_EMIT credsChanged();
    Q_EMIT fileNameChanged();
}

// --- commands ---

bool SensorCredentialsControl::send(const char* command, const std::stringstream& text,
                                    ReplyHandler handler)
{
    QPointer<SensorCredentialsControl> self(this);
    auto reply = [self, handler](const QString& replyText, bool failed) {
        // A transport thread: the maps belong to the GUI thread.
        if (!self)
            return;
        // Queued even if the reply function is called on the control's own thread, so no handler
        // runs inside send(), for instance while applyChanges is still sending its removals. The
        // captures are copies because the caller's reply text may be gone by then.
        QMetaObject::invokeMethod(
            self.data(),
            [self, handler, replyText, failed] {
                if (self)
                    handler(self.data(), replyText, failed);
            },
            Qt::QueuedConnection);
    };
    const bool sent = sender_ ? sender_(text, reply) : sendThroughClient(text, reply);
    if (!sent)
        qWarning() << "No command client: sensor credential command" << command
                   << "dropped, staged changes kept";
    return sent;
}

// A usable reply replaces all secured marks and drops the staged edits, see onGetSecuredReply.
void SensorCredentialsControl::sendGetSecuredSensorsList()
{
    send("GetSensorsSecured", CommandInterfaceClientLidarCredentials().to_json_GetSensorsSecured(),
         [](SensorCredentialsControl* self, const QString& reply, bool failed) {
             self->onGetSecuredReply(reply, failed);
         });
}

void SensorCredentialsControl::sendSetSensorCredentials(const QString& host,
                                                        const QString& userName,
                                                        const QString& password)
{
    // The server stores the password as it arrives, as an encrypted one.
    const std::string encrypted =
        LidarSecureVaultManager::getInstance().getEncryptedString(password.toStdString());
    // The reply is only logged: neither the marks nor the staged edits change until the list is
    // requested again.
    send("SetSensorCredentials",
         CommandInterfaceClientLidarCredentials().to_json_SetSensorCredentials(
             host.toStdString(), userName.toStdString(), encrypted),
         [](SensorCredentialsControl*, const QString& reply, bool failed) {
             qDebug() << "SetSensorCredentials" << outcome(failed) << reply;
         });
}

void SensorCredentialsControl::sendRemoveSensorCredentials(const QString& host)
{
    send("RemoveSensorCredentials",
         CommandInterfaceClientLidarCredentials().to_json_RemoveSensorCredentials(
             host.toStdString()),
         [](SensorCredentialsControl*, const QString& reply, bool failed) {
             qDebug() << "RemoveSensorCredentials" << outcome(failed) << reply;
         });
}

void SensorCredentialsControl::applyChanges()
{
    std::vector<SentEdit> sets;
    std::vector<SentEdit> removals;
    // The edit is stored both as pointer and as a copy of its values, since the entry may be
    // changed in place while the command is under way. With "Front" staged for user "admin" and
    // "Rear" with an empty user name, "Front" goes to sets and "Rear" to removals.
    for (const auto& [name, edit] : pendingEdits_)
        (edit->user_name.empty() ? removals : sets).push_back(SentEdit{name, edit, *edit});
    if (!sets.empty()) {
        std::vector<CommandInterfaceClientLidarCredentials::Credential> triples;
        for (const SentEdit& set : sets)
            triples.emplace_back(set.values.host, set.values.user_name, set.values.password);
        // All sets travel in one command and succeed or fail by one reply, whereas each removal
        // below has its own command and reply. The handlers capture copies because the local
        // vectors are gone when a reply arrives.
        send("SetSensorCredentials",
             CommandInterfaceClientLidarCredentials().to_json_SetSensorCredentials(triples),
             [sets](SensorCredentialsControl* self, const QString& reply, bool failed) {
                 self->onSetReply(sets, reply, failed);
             });
    }
    for (const SentEdit& removal : removals) {
        send("RemoveSensorCredentials",
             CommandInterfaceClientLidarCredentials().to_json_RemoveSensorCredentials(
                 removal.values.host),
             [removal](SensorCredentialsControl* self, const QString& reply, bool failed) {
                 self->onRemoveReply(removal, reply, failed);
             });
    }
}

void SensorCredentialsControl::dropApplied(const std::vector<SentEdit>& sent)
{
    for (const SentEdit& edit : sent) {
        const auto pending = pendingEdits_.find(edit.name);
        // Both tests are needed. The pointer rules out an edit replaced by a new entry, the values
        // one changed in place: if a vault edit for "admin" is sent and its removal is staged
        // before the reply, the entry is the same but its user name is now empty, so the removal
        // stays staged.
        if (pending != pendingEdits_.end() && pending->second == edit.edit &&
            sameValues(*pending->second, edit.values))
            pendingEdits_.erase(pending);
    }
}

// A lidar entry that a later staged edit shares shows that edit, not the reply.
bool SensorCredentialsControl::isStaged(const CredentialPtr& lidar) const
{
    for (const auto& entry : pendingEdits_) {
        if (entry.second == lidar)
            return true;
    }
    return false;
}

void SensorCredentialsControl::onSetReply(const std::vector<SentEdit>& sent, const QString& reply,
                                          bool failed)
{
    qDebug() << "SetSensorCredentials" << outcome(failed) << reply;
    const QJsonObject answer = replyObject(reply);
    if (failed || answer.value(QStringLiteral("reply")).toString() != QLatin1String("OK")) {
        QStringList hosts;
        for (const SentEdit& edit : sent)
            hosts << QString::fromStdString(edit.values.host);
        // On a failed transfer the reply text itself is the error; otherwise the server's "error"
        // text is used, or the whole reply if there is none. Returning before dropApplied keeps
        // the edits staged for another applyChanges.
        const QString error =
            failed ? reply : answer.value(QStringLiteral("error")).toString(reply);
        postMessage(2, QStringLiteral("The server did not set the credentials of %1: %2")
                           .arg(hosts.join(QStringLiteral(", ")), error));
        return;
    }
    dropApplied(sent);
    for (const SentEdit& edit : sent) {
        const auto lidar = sensors_.find(QString::fromStdString(edit.values.host));
        // The list may have been rebuilt since the command left, so the host can be gone. A staged
        // entry is skipped because writing the user name back would turn a removal staged
        // meanwhile into a set.
        if (lidar != sensors_.end() && !isStaged(lidar->second))
            lidar->second->user_name = edit.values.user_name;
    }
    Q_EMIT sensorNameListChanged();
    Q_EMIT credsChanged();
}

void SensorCredentialsControl::onRemoveReply(const SentEdit& sent, const QString& reply,
                                             bool failed)
{
    qDebug() << "RemoveSensorCredentials" << outcome(failed) << reply;
    const QJsonObject answer = replyObject(reply);
    // "OK" alone is not enough, the server must also report the host as removed. Otherwise the
    // requested list decides, and its reply drops the staged edits as well.
    if (failed || answer.value(QStringLiteral("reply")).toString() != QLatin1String("OK") ||
        !isTrue(answer.value(QStringLiteral("host_removed")))) {
        // Whatever the server holds now, its list tells.
        sendGetSecuredSensorsList();
        return;
    }
    dropApplied({sent});
    const auto lidar = sensors_.find(QString::fromStdString(sent.values.host));
    // Clearing the user name of an entry shared with a staged set would turn that set into a
    // removal.
    if (lidar != sensors_.end() && !isStaged(lidar->second))
        lidar->second->user_name.clear();
    Q_EMIT sensorNameListChanged();
    Q_EMIT credsChanged();
}

void SensorCredentialsControl::onGetSecuredReply(const QString& reply, bool failed)
{
    qDebug() << "GetSensorsSecured" << outcome(failed) << reply;
    const QJsonObject answer = replyObject(reply);
    // A reply without "result" changes nothing, so the marks and staged edits outlive it.
    if (!answer.contains(QStringLiteral("result")))
        return;
    const bool hadChanges = hasChanges();
    pendingEdits_.clear();
    // All marks are cleared first, so a host that the server no longer lists ends up unsecured.
    for (auto& entry : sensors_)
        entry.second->user_name.clear();
    // The parts are matched as they stand, without trimming: "a,b" marks the hosts "a" and "b".
    const QStringList hosts =
        answer.value(QStringLiteral("result")).toString().split(QLatin1Char(','));
    for (const QString& host : hosts) {
        const auto lidar = sensors_.find(host);
        // The reply names hosts but no users, so any text that is not empty serves as the mark. It
        // is not sent as a user name, since applyChanges reads only staged edits and staging a
        // removal clears it.
        if (lidar != sensors_.end())
            lidar->second->user_name = "Secured";
    }
    Q_EMIT sensorNameListChanged();
    // hasChanges changed with the dropped edits.
    if (hadChanges)
        Q_EMIT credsChanged();
}

} // namespace korvanta::qml
