#pragma once

#include "tavrix_client/TavrixClientTypes.h"

#include <secure_vault/CredentialInfo.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace korvanta::qml {

// The client's model of the lidars' own credentials (QML singleton
// "SecuredSensors"): the lidars of the connected server with their secured
// and authentication-failed marks, the staged credential changes and the
// commands that apply them on the server. Passwords are held and sent only
// in the vault's encrypted form.
//
// A lidar counts as secured while its entry's user_name is not empty. A
// staged edit with a user name sets credentials, one without removes them;
// an edit made by editRemoveSensorCredentialsByName or readVault shares its
// entry with the lidar list, so the list shows the staged state at once.
//
// GUI thread only. Command replies arrive on a transport thread and are
// handed to the GUI thread before they touch any state.
class SensorCredentialsControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> sensorNameList READ sensorNameList NOTIFY sensorNameListChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY fileNameChanged)
    Q_PROPERTY(bool hasChanges READ hasChanges NOTIFY credsChanged)

public:
    using CredentialInfo = vault::lidar::CredentialInfo;
    using CredentialPtr = std::shared_ptr<CredentialInfo>;
    // Sends one JSON command; returns false when it could not be sent (its
    // reply function is then never called).
    using JsonSender = std::function<bool(const std::stringstream&, tavrix::JsonReplyFunc)>;

    // The process-wide control, created on first use without a parent.
    static SensorCredentialsControl* instance();

    // Replaces the way commands leave; an empty sender restores the command
    // client. For tests, which record the commands and answer them.
    void setJsonSender(JsonSender sender);

    // Rebuilds the lidar list from a map of sensor address to lidar name
    // (PTZ cameras left out), dropping staged edits and failure marks.
    void updateSensorNames(const QMap<QString, QString>& namesByAddress);

    // The lidars by address: their names.
    QMap<QString, QString> sensorNames() const;

    // Fresh objects on every read; the previous read's objects are deleted
    // once the event loop runs, so a delegate still bound to one stays safe.
    QList<QObject*> sensorNameList();
    QString fileName() const;
    bool hasChanges() const { return !pendingEdits_.empty(); }

    Q_INVOKABLE void readVault(const QString& fileUrl);
    Q_INVOKABLE void sendGetSecuredSensorsList();
    Q_INVOKABLE void sendSetSensorCredentials(const QString& host, const QString& userName,
                                              const QString& password);
    Q_INVOKABLE void editSetSensorCredentialsByName(const QString& name, const QString& userName,
                                                    const QString& password);
    Q_INVOKABLE void editRemoveSensorCredentialsByName(const QString& name);
    Q_INVOKABLE void sendRemoveSensorCredentials(const QString& host);
    Q_INVOKABLE bool isSecure(const QString& name) const;
    Q_INVOKABLE void notifyHostAuthFailed(const QString& host);
    Q_INVOKABLE void applyChanges();

Q_SIGNALS:
    void sensorNameListChanged();
    void fileNameChanged();
    void credsChanged();

private:
    // A staged edit as a command carried it: the edit counts as applied only
    // while it is still the same, unchanged entry.
    struct SentEdit
    {
        QString name;
        CredentialPtr edit;
        CredentialInfo values;
    };
    using ReplyHandler = std::function<void(SensorCredentialsControl*, const QString&, bool)>;

    SensorCredentialsControl();

    // The first lidar, in host order, with that name.
    CredentialPtr lidarByName(const QString& name) const;
    bool send(const char* command, const std::stringstream& text, ReplyHandler handler);
    void onSetReply(const std::vector<SentEdit>& sent, const QString& reply, bool failed);
    void onRemoveReply(const SentEdit& sent, const QString& reply, bool failed);
    void onGetSecuredReply(const QString& reply, bool failed);
    void dropApplied(const std::vector<SentEdit>& sent);
    bool isStaged(const CredentialPtr& lidar) const;

    QString vaultPath_;
    std::map<QString, CredentialPtr> pendingEdits_;
    std::map<QString, CredentialPtr> sensors_;
    QSet<QString> authFailedHosts_;
    QList<QObject*> sensorObjects_;
    JsonSender sender_;
};

} // namespace korvanta::qml
