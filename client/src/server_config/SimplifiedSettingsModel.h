#pragma once

#include "server_config/SettingsListModel.h"

#include <logging_manager/LoggedComponent.h>

#include <QJsonDocument>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <vector>

// The "Basic Settings" list: the settings that the server itself names as
// the important ones (command "getSimplifiedSettings"), each under its
// display name and description, read from the same settings document as
// SettingsModel. Edits are not sent from here: each one is reported by
// simplifiedSettingDataChanged as [group, middle path..., name, value] for
// SettingsModel::onSimplifiedSettingsDataChanged, so that one apply sends
// the edits of both lists.
//
// Writing jsonData empties the list and asks the server; the rows come with
// the reply, which replaces the whole list. A path the document lacks, or of
// a single element, is dropped with its descriptor.
//
// The model lives on the GUI thread. The reply arrives on a transport
// thread and is posted to the model's thread before any row is touched; a
// reply for a model already destroyed does nothing.
class SimplifiedSettingsModel : public SettingsListModel, public LoggedComponent
{
    Q_OBJECT
    Q_PROPERTY(QString jsonData READ jsonData WRITE setJsonData NOTIFY jsonDataChanged)
    Q_PROPERTY(QVariantMap jsonMap READ jsonMap NOTIFY jsonDataChanged)
    Q_PROPERTY(int count READ count NOTIFY jsonDataChanged)

public:
    enum Roles {
        KeyRole = Qt::UserRole + 1, // 257
        NameRole,                   // the display name
        TypeRole,
        ValueRole, // 260
        ValidatorRole,
        VisibleRole,
        LevelRole,
        TooltipRole, // 264
    };

    struct SimplifiedSettingsItem
    {
        QString type;
        QString key;
        bool visible = true;
        QVariant value;
        QVariant originalValue;
        QString group;
        QString displayName;
        QStringList middlePath;
        QString name;
        QVariantMap validator;
        int level = 1;
        QString tooltip;
    };

    explicit SimplifiedSettingsModel(QObject* parent = nullptr);
    ~SimplifiedSettingsModel() override;

    QString jsonData() const { return jsonData_; }
    // Empties the list, drops pending edits and sends getSimplifiedSettings
    // through the process-wide command client; without one, nothing is sent.
    void setJsonData(const QString& text);
    QVariantMap jsonMap() const { return jsonMap_; }
    int count() const override { return static_cast<int>(rows_.size()); }

    // Builds the list from one reply of getSimplifiedSettings against the
    // document last written to jsonData. The reply function of the command
    // hands its text here on the model's thread.
    void applySimplifiedSettingsReply(const QString& reply);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Role "value" only; reports the edit by simplifiedSettingDataChanged.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void jsonDataChanged();
    void simplifiedSettingDataChanged(const QVariant& list);

private:
    // Shared with the reply functions in flight: cleared under its lock by
    // the destructor, so that a reply posts to a live model or not at all.
    struct ReplyGuard;

    void collectSimplifiedDescriptors(const QVariant& node);
    void addSimplifiedRow(const QString& name, const QVariantMap& setting,
                          const QString& displayName, int level, SimplifiedSettingsItem row);
    void reportLoadError();

    QString jsonData_;
    QVariantMap jsonMap_;
    std::vector<SimplifiedSettingsItem> rows_;
    QJsonDocument document_;
    QString replyText_;
    QList<QStringList> paths_;
    QVariantList descriptors_;
    std::shared_ptr<ReplyGuard> replyGuard_;
};
