#pragma once

#include "server_config/SettingsListModel.h"

#include <QJsonDocument>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

// The server's whole settings document ({"Settings": {...}}) as a flat list
// for the "Advanced Settings" list: one section per top-level group, a
// separator row before each nested group (collapsible with showRange), and
// one editable row per setting object ({"value", "type", "text", "min",
// "max"}). It keeps which rows differ from the loaded values and writes the
// text that goes back to the server (stringifyChanges).
//
// Objects are walked in QVariantMap key order (UTF-16 code units,
// case-sensitive), not in document order. A setting's level is its depth
// below "Settings" less one: settings of a top-level group have level 1 and
// are visible, deeper ones start hidden under their separator.
//
// No operation emits dataChanged: the screens re-read the list on
// jsonDataChanged and on the layout notices of a refresh (refreshRows).
// GUI thread only.
class SettingsModel : public SettingsListModel
{
    Q_OBJECT
    Q_PROPERTY(QString jsonData READ jsonData WRITE setJsonData NOTIFY jsonDataChanged)
    Q_PROPERTY(QVariantMap jsonMap READ jsonMap NOTIFY jsonDataChanged)
    Q_PROPERTY(int count READ count NOTIFY jsonDataChanged)

public:
    enum Roles {
        KeyRole = Qt::UserRole + 1, // 257
        GroupRole,
        NameRole,
        TypeRole,
        ValueRole, // 261
        ValidatorRole,
        VisibleRole,
        LevelRole,
        TooltipRole, // 265
    };

    // Where a setting object lies in jsonMap["Settings"]: object keys
    // (QString) and array positions (int), outermost first. The map nests by
    // value, so a reference into it would not survive a write.
    using SettingSlot = QVariantList;

    struct SettingsItem
    {
        QString type; // declared type, or "separator"
        QString key;
        bool visible = false;
        QVariant value; // separators: the size of their block (int)
        QVariant originalValue;
        QString group;
        QString nodeName;
        QVariantMap validator;
        int level = 0;
        QString tooltip;
        SettingSlot settingSlot; // empty for separators
    };

    explicit SettingsModel(QObject* parent = nullptr);
    ~SettingsModel() override;

    QString jsonData() const { return jsonData_; }
    // Rebuilds every row from the text, even an unchanged one. Edits not yet
    // accepted are dropped with the rows they were made on.
    void setJsonData(const QString& text);
    QVariantMap jsonMap() const { return jsonMap_; }
    int count() const override { return static_cast<int>(rows_.size()); }

    Q_INVOKABLE void showGroup(const QString& groupId, bool show);
    Q_INVOKABLE bool isGroupShown(const QString& groupId) const;
    // Shows or hides the block of the separator at row idx: its rows and
    // nested separators, while the rows of a nested block keep their flags.
    Q_INVOKABLE void showRange(int idx, int count, bool show);
    // The visible flag of row idx + 1; false when there is no such row.
    Q_INVOKABLE bool isRangeVisible(int idx) const;
    // The "Settings" object with every setting object replaced by its
    // current value's text, indented; empty when nothing was changed.
    // jsonMap shows the written texts afterwards.
    Q_INVOKABLE QString stringifyChanges();

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Role "value" only; the value is taken as given.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

public Q_SLOTS:
    // A value edited on the simplified list: [group, path elements..., value]
    // as SimplifiedSettingsModel emits it. The path is followed down from the
    // group, each element one level deeper inside the block of the separator
    // found before it; an element repeating the one before names the same
    // setting ([group, S, S, value]). Only a path ending on a setting changes
    // anything; any other is logged and dropped.
    void onSimplifiedSettingsDataChanged(const QVariant& list);

Q_SIGNALS:
    void jsonDataChanged();
    void expandedIndex(int index);

private:
    struct Context
    {
        QString nodeName;
        QString group;
        QString key;
    };

    bool flattenSettings(const QVariantMap& object, Context& context, int depth,
                         const SettingSlot& path);
    void flattenArray(const QVariantList& array, Context& context, int depth,
                      const SettingSlot& path);
    void addValueRow(const Context& context, const QVariantMap& setting, int level,
                     const SettingSlot& slot);
    void addSeparatorRow(const Context& context, const QString& key, int at, int depth);
    // Sets row's value and keeps changedRows, as an edit does.
    void updateValue(int row, const QVariant& value);
    // Makes views re-read rows start .. start + n - 1 (clamped to the list):
    // the layout notice now, its end on the next turn of the event loop.
    void refreshRows(int start, int n);
    // The row a simplified path names, or -1.
    int findSimplifiedTarget(const QVariantList& list) const;

    QString jsonData_;
    QVariantMap jsonMap_;
    QSet<QString> shownGroups_;
    std::vector<SettingsItem> rows_;
    QJsonDocument document_;
};
