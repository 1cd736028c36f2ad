/*
 * Fills and edits a settings list in two stages: writing the document stores it and sends a
 * command, and the reply later builds the rows against whatever document is stored by then. The
 * reply goes from its callback through a lock-guarded pointer and a queued call to the model's
 * thread, where descriptors are collected, matched to the document and turned into rows. paths_
 * and descriptors_ are parallel lists joined by index, so they must grow and shrink together. An
 * edit changes its row first, is then announced with its path, and is recorded last.
 */
#include "server_config/SimplifiedSettingsModel.h"

#include "messages/UiMsgStream.h"
#include "server_config/SettingValues.h"
#include "tavrix_client/TavrixClient.h"

#include <grpc_client/CommandInterfaceClientSimplifiedSettings.h>
#include <logging_manager/LoggingManager.h>

#include <QJsonObject>

#include <mutex>

// A callback's weak pointer tells whether this object still exists, and model tells whether the
// destructor has run its body. Both tests are needed, because a callback can obtain the guard
// while the model is being destroyed.
struct SimplifiedSettingsModel::ReplyGuard
{
    std::mutex lock;
    SimplifiedSettingsModel* model = nullptr;
};

SimplifiedSettingsModel::SimplifiedSettingsModel(QObject* parent)
    : SettingsListModel(parent), replyGuard_(std::make_shared<ReplyGuard>())
{
    setLogger(LoggingManager::getInstance()
                  .getLogger("TavrixClient")
                  .getSubLogger("SimplifiedSettingsModel"));
    replyGuard_->model = this;
}

SimplifiedSettingsModel::~SimplifiedSettingsModel()
{
    // A reply that got the lock before this posted its event to the model;
    // QObject's destructor discards that event with the model's other
    // pending events.
    std::lock_guard<std::mutex> lock(replyGuard_->lock);
    replyGuard_->model = nullptr;
}

void SimplifiedSettingsModel::setJsonData(const QString& text)
{
    beginResetModel();
    rows_.clear();
    // Sent when rows_ is already empty, so a listener that reads count gets 0.
    Q_EMIT jsonDataChanged();
    endResetModel();
    // Row numbers of the old list name nothing in the next one.
    clearChangedRows();

    jsonMap_.clear();
    jsonData_ = text;
    document_ = QJsonDocument::fromJson(text.toUtf8());
    jsonMap_ = setting_values::documentMap(document_);

    // The document is stored before this test, so applySimplifiedSettingsReply can still match a
    // reply against it when no command was sent.
    korvanta::tavrix::TavrixClient* client = korvanta::tavrix::TavrixClient::getInstance();
    if (client == nullptr) {
        logger.warnStream() << "No command client: the simplified settings were not requested";
        return;
    }
    std::stringstream command;
    {
        const korvanta::json::CommandInterfaceClientSimplifiedSettings builder;
        command = builder.to_json_getSimplifiedSettings();
    }
    // The callback can outlive the model, so it captures neither this nor a strong pointer to the
    // guard.
    const std::weak_ptr<ReplyGuard> weakGuard = replyGuard_;
    client->sendJsonMessage(command, [weakGuard](const QString& reply, bool) {
        const auto guard = weakGuard.lock();
        if (!guard) {
            return;
        }
        // Held until the event is posted: the destructor has to wait for this lock, so the model
        // cannot go away between the null test and invokeMethod.
        std::lock_guard<std::mutex> lock(guard->lock);
        SimplifiedSettingsModel* model = guard->model;
        if (model == nullptr) {
            return;
        }
        // Queued, so that rows_ changes only on the model's thread and this thread does not hold
        // the lock while the list is built.
        QMetaObject::invokeMethod(
            model, [model, reply] { model->applySimplifiedSettingsReply(reply); },
            Qt::QueuedConnection);
    });
}

void SimplifiedSettingsModel::applySimplifiedSettingsReply(const QString& reply)
{
    replyText_ = reply;
    paths_.clear();
    descriptors_.clear();
    const QJsonDocument parsed = QJsonDocument::fromJson(reply.toUtf8());
    if (parsed.isObject()) {
        const QVariantMap top = parsed.object().toVariantMap();
        const auto result = top.constFind(QStringLiteral("result"));
        if (result != top.constEnd()) {
            collectSimplifiedDescriptors(*result);
        }
    }
    // Without a single descriptor the rows already shown stay as they are, and only the error is
    // reported.
    if (paths_.isEmpty()) {
        reportLoadError();
        return;
    }
    const auto settings = jsonMap_.constFind(QStringLiteral("Settings"));
    if (settings == jsonMap_.constEnd()) {
        return;
    }

    // Every reply replaces the list: a second document written before the
    // first reply came sends the command twice.
    beginResetModel();
    // Read before the clear; it decides below whether an empty result changes the list at all.
    const bool hadRows = !rows_.empty();
    rows_.clear();
    const bool hadChanges = dropChangedRows();

    const QVariantMap root = settings->toMap();
    QList<QStringList> foundPaths;
    QVariantList foundDescriptors;
    QList<QVariantMap> settingObjects;
    for (int i = 0; i < paths_.size(); ++i) {
        const QStringList& path = paths_[i];
        if (path.size() < 2) {
            logger.warnStream() << "Simplified setting \"" << path.join('.').toStdString()
                                << "\" names no setting inside a group: dropped";
            continue;
        }
        // Goes down from "Settings" one key per element: "A.B.S" looks up A, then B in it, then S.
        // A value that is not an object becomes an empty map, so a path that continues below it is
        // not found.
        QVariantMap current = root;
        bool found = true;
        for (const QString& element : path) {
            const auto next = current.constFind(element);
            if (next == current.constEnd()) {
                found = false;
                break;
            }
            current = next->toMap();
        }
        if (!found) {
            logger.warnStream() << "Simplified setting \"" << path.join('.').toStdString()
                                << "\" is not in the settings document: dropped";
            continue;
        }
        foundPaths.append(path);
        foundDescriptors.append(descriptors_[i]);
        settingObjects.append(current);
    }
    // Both lists are replaced by their matched entries, so index i names the same setting in
    // paths_, descriptors_ and settingObjects.
    paths_ = foundPaths;
    descriptors_ = foundDescriptors;

    for (int i = 0; i < paths_.size(); ++i) {
        const QStringList& path = paths_[i];
        const QVariantMap descriptor = descriptors_[i].toMap();
        SimplifiedSettingsItem row;
        row.group = path.first();
        // Path [G, A, S] gives the middle path [A]. The two-element path [G, S] has nothing in
        // between and gives [S], so its edits go out as [G, S, S, value], the form the receiving
        // slot expects.
        row.middlePath = path.size() == 2 ? QStringList{path.last()} : path.mid(1, path.size() - 2);
        QVariantMap setting = settingObjects[i];
        // Overwrites the text in a copy of the setting, so the tooltip comes from the reply's
        // description and jsonMap_ stays unchanged.
        setting.insert(QStringLiteral("text"), descriptor.value("toolTip"));
        addSimplifiedRow(path.last(), setting, descriptor.value("displayName").toString(), 1,
                         std::move(row));
    }
    endResetModel();
    // Waits until the reset has ended, so that listeners find the finished list.
    if (hadChanges) {
        Q_EMIT changesPendingChanged(false);
    }
    // paths_ holds only matches by now, so this is the case where every descriptor was dropped.
    if (paths_.isEmpty()) {
        if (hadRows) {
            Q_EMIT jsonDataChanged();
        }
        reportLoadError();
        return;
    }
    Q_EMIT jsonDataChanged();
}

void SimplifiedSettingsModel::collectSimplifiedDescriptors(const QVariant& node)
{
    if (node.userType() == QMetaType::QVariantList) {
        for (const QVariant& element : node.toList()) {
            if (element.userType() == QMetaType::QVariantMap ||
                element.userType() == QMetaType::QVariantList) {
                collectSimplifiedDescriptors(element);
            }
        }
        return;
    }
    const QVariantMap object = node.toMap();
    for (auto entry = object.constBegin(); entry != object.constEnd(); ++entry) {
        const QVariant& value = entry.value();
        if (value.userType() == QMetaType::QVariantMap) {
            if (entry.key() == QLatin1String("value")) {
                const QVariantMap described = value.toMap();
                descriptors_.append(
                    QVariantMap{{"displayName", described.value("display_name").toString()},
                                {"toolTip", described.value("description").toString()}});
                // Appended together with its descriptor. A missing path splits into one empty
                // element, which applySimplifiedSettingsReply drops for having fewer than two.
                paths_.append(described.value("path").toString().split('.'));
            }
            // A descriptor's own map is searched too, so descriptors nested inside it are also
            // found.
            collectSimplifiedDescriptors(value);
        } else if (value.userType() == QMetaType::QVariantList) {
            collectSimplifiedDescriptors(value);
        }
    }
}

void SimplifiedSettingsModel::addSimplifiedRow(const QString& name, const QVariantMap& setting,
                                               const QString& displayName, int level,
                                               SimplifiedSettingsItem row)
{
    row.type = setting.value("type").toString();
    row.key = name;
    row.name = name;
    row.visible = level == 1;
    row.level = level;
    row.value = setting_values::coerce(setting.value("value"), row.type, true);
    // Taken after the conversion to the declared type, so edits are later compared with the
    // converted value and not with the raw document value.
    row.originalValue = row.value;
    row.displayName = displayName;
    row.validator = setting_values::validator(setting);
    row.tooltip = setting_values::oneLineDescription(setting.value("text").toString());
    rows_.push_back(std::move(row));
}

void SimplifiedSettingsModel::reportLoadError()
{
    korvanta::tavrix::messaging::UiMsgStream msg(this, 2, false);
    msg.title() << "Sensor Configuration Error";
    msg.text() << "Could not load Simplified Setting";
}

QVariant SimplifiedSettingsModel::data(const QModelIndex& index, int role) const
{
    if (!isRow(index)) {
        return QVariant();
    }
    const SimplifiedSettingsItem& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case KeyRole: return row.key;
    case NameRole: return row.displayName;
    // Named after the value now held, not after row.type; setData stores values as given, so this
    // can change with an edit.
    case TypeRole: return setting_values::typeName(row.value);
    case ValueRole: return row.value;
    case ValidatorRole: return row.validator;
    case VisibleRole: return row.visible;
    case LevelRole: return row.level;
    case TooltipRole: return row.tooltip;
    default: return QVariant();
    }
}

bool SimplifiedSettingsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != ValueRole || !isRow(index)) {
        return false;
    }
    // This reference is used again after the signal below, so a directly connected slot must not
    // rebuild this list.
    SimplifiedSettingsItem& row = rows_[static_cast<std::size_t>(index.row())];
    row.value = value;
    QVariantList edit{row.group};
    for (const QString& element : qAsConst(row.middlePath)) {
        edit.append(element);
    }
    edit.append(row.name);
    edit.append(value);
    Q_EMIT simplifiedSettingDataChanged(QVariant(edit));

    recordEdit(index.row(), value, row.originalValue);
    return true;
}

QHash<int, QByteArray> SimplifiedSettingsModel::roleNames() const
{
    return {{KeyRole, "key"},     {NameRole, "name"},           {TypeRole, "type"},
            {ValueRole, "value"}, {ValidatorRole, "validator"}, {VisibleRole, "visible"},
            {LevelRole, "level"}, {TooltipRole, "tooltip"}};
}
