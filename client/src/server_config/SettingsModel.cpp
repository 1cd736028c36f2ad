/*
 * Flattens a JSON settings document into a list of rows and turns the edited rows back into JSON.
 * setJsonData parses the text, and flattenSettings and flattenArray walk its "Settings" object,
 * adding a row per setting and a separator before the rows of a nested group. Each setting row
 * keeps the path to its object, along which stringifyChanges writes the value back, so rows_ and
 * jsonMap_ must come from the same document. Edits arrive through setData or
 * onSimplifiedSettingsDataChanged and both end in updateValue.
 */
#include "server_config/SettingsModel.h"

#include "server_config/SettingValues.h"

#include <logging_manager/LoggingManager.h>

#include <QJsonObject>
#include <QPersistentModelIndex>
#include <QTimer>

#include <algorithm>

namespace {

const QString SEPARATOR = QStringLiteral("separator");

bool isSeparator(const SettingsModel::SettingsItem& row) { return row.type == SEPARATOR; }

QString tooltipOf(const QVariantMap& setting)
{
    QString text = setting.value("text").toString().trimmed();
    text.replace('\n', ' ');
    while (text.contains(QLatin1String("  "))) {
        text.replace(QLatin1String("  "), QLatin1String(" "));
    }
    if (!text.endsWith('.')) {
        text += '.';
    }
    const QString min = setting.value("min").toString();
    const QString max = setting.value("max").toString();
    if (!max.isEmpty() && !min.isEmpty()) {
        text += " Range values: " + min + " - " + max;
    }
    return text;
}

// The text a value is sent back as: a whole double keeps one decimal, so
// that the server still reads a floating-point number.
QString valueText(const QVariant& value)
{
    const QString text = value.toString();
    // A double such as 5 prints as "5" and is sent as "5.0"; 1e+20 already reads as floating-point
    // and stays.
    if (value.userType() == QMetaType::Double && !text.contains('.') && !text.contains('-') &&
        !text.contains('e')) {
        return QString::asprintf("%0.1f", value.toDouble());
    }
    return text;
}

// Replaces the element at slot[i..] below node with text; nothing when the
// path no longer leads anywhere. Each level is taken out of its parent while
// it changes, so that the shared map data is not copied.
void writeAtSlot(QVariant& node, const SettingsModel::SettingSlot& slot, int i, const QString& text)
{
    if (i == slot.size()) {
        node = text;
        return;
    }
    const QVariant& step = slot[i];
    // flattenArray appends positions as ints and flattenSettings keys as strings, so the type of a
    // step tells whether a list or a map is expected here.
    if (step.userType() == QMetaType::Int) {
        if (node.userType() != QMetaType::QVariantList) {
            return;
        }
        QVariantList list = node.toList();
        node = QVariant();
        const int position = step.toInt();
        if (position >= 0 && position < list.size()) {
            writeAtSlot(list[position], slot, i + 1, text);
        }
        node = list;
        return;
    }
    if (node.userType() != QMetaType::QVariantMap) {
        return;
    }
    QVariantMap map = node.toMap();
    node = QVariant();
    const auto found = map.find(step.toString());
    if (found != map.end()) {
        writeAtSlot(*found, slot, i + 1, text);
    }
    node = map;
}

Logger modelLogger()
{
    return LoggingManager::getInstance().getLogger("TavrixClient").getSubLogger("SettingsModel");
}

} // namespace

SettingsModel::SettingsModel(QObject* parent) : SettingsListModel(parent) {}

SettingsModel::~SettingsModel() = default;

void SettingsModel::setJsonData(const QString& text)
{
    // The list is emptied, and announced as empty, before clearChangedRows can emit, so a listener
    // does not see old rows beside cleared edits.
    beginResetModel();
    rows_.clear();
    endResetModel();
    // Row numbers of the old list name nothing in the new one.
    clearChangedRows();

    jsonData_ = text;
    document_ = QJsonDocument::fromJson(text.toUtf8());
    jsonMap_ = setting_values::documentMap(document_);

    beginResetModel();
    const auto settings = jsonMap_.constFind(QStringLiteral("Settings"));
    if (settings != jsonMap_.constEnd()) {
        Context context;
        flattenSettings(settings->toMap(), context, 0, SettingSlot());
    }
    endResetModel();
    Q_EMIT jsonDataChanged();
}

// Adds the rows of one object and returns true when it has no scalar "value", that is, when it is
// a group and not a setting. In {"G": {"S": {"value": 1}}} S is read at depth 2 and its row gets
// level 1. With a group T between G and S, T gets a separator of level 1 and S a row of level 2.
bool SettingsModel::flattenSettings(const QVariantMap& object, Context& context, int depth,
                                    const SettingSlot& path)
{
    bool group = true;
    for (auto entry = object.constBegin(); entry != object.constEnd(); ++entry) {
        const QString& key = entry.key();
        const QVariant& value = entry.value();
        if (setting_values::isScalar(value)) {
            if (key == QLatin1String("value")) {
                addValueRow(context, object, depth - 1, path);
                group = false;
            }
            continue;
        }
        SettingSlot childPath = path;
        childPath.append(key);
        if (value.userType() == QMetaType::QVariantMap) {
            context.nodeName = key;
            if (depth == 0) {
                context.group = key;
            }
            context.key = key;
            // The subtree's rows are appended from here on, so its separator can be inserted in
            // front of them once their number is known. An entry at depth 0 gets none.
            const int before = count();
            if (flattenSettings(value.toMap(), context, depth + 1, childPath) && depth > 0) {
                addSeparatorRow(context, key, before, depth);
            }
        } else if (value.userType() == QMetaType::QVariantList) {
            flattenArray(value.toList(), context, depth + 2, childPath);
        }
    }
    return group;
}

// Array elements get no separator, and their settings lie one level deeper than keyed ones beside
// the array: for an array in an object read at depth 1, level 2 instead of 1.
void SettingsModel::flattenArray(const QVariantList& array, Context& context, int depth,
                                 const SettingSlot& path)
{
    for (int i = 0; i < array.size(); ++i) {
        SettingSlot elementPath = path;
        elementPath.append(i);
        const QVariant& element = array[i];
        if (element.userType() == QMetaType::QVariantMap) {
            flattenSettings(element.toMap(), context, depth, elementPath);
        } else if (element.userType() == QMetaType::QVariantList) {
            flattenArray(element.toList(), context, depth + 1, elementPath);
        }
    }
}

void SettingsModel::addValueRow(const Context& context, const QVariantMap& setting, int level,
                                const SettingSlot& slot)
{
    SettingsItem row;
    row.type = setting.value("type").toString();
    row.key = context.key;
    row.visible = level == 1;
    row.value = setting_values::coerce(setting.value("value"), row.type);
    row.originalValue = row.value;
    row.group = context.group;
    row.nodeName = context.nodeName;
    row.validator = setting_values::validator(setting);
    row.level = level;
    row.tooltip = tooltipOf(setting);
    row.settingSlot = slot;
    rows_.push_back(std::move(row));
}

// The separator's value is the number of rows it covers, nested separators included: inserted at 4
// when there are 7 rows, it gets 3 and covers rows 5 to 7. Being a count, it stays right when an
// outer separator is inserted above it. settingSlot stays empty, which keeps stringifyChanges from
// writing the row.
void SettingsModel::addSeparatorRow(const Context& context, const QString& key, int at, int depth)
{
    SettingsItem row;
    row.type = SEPARATOR;
    row.key = key;
    row.visible = depth == 1;
    row.value = count() - at;
    row.originalValue = row.value;
    row.group = context.group;
    row.nodeName = key;
    row.level = depth;
    rows_.insert(rows_.begin() + at, std::move(row));
}

void SettingsModel::showGroup(const QString& groupId, bool show)
{
    if (show) {
        shownGroups_.insert(groupId);
    } else {
        shownGroups_.remove(groupId);
    }
    // first starts past the end, so a group without rows gives refreshRows an empty range. The
    // rows' own visible flags are left alone here.
    int first = count();
    int n = 0;
    for (int row = 0; row < count(); ++row) {
        if (rows_[row].group == groupId) {
            first = std::min(first, row);
            ++n;
        }
    }
    refreshRows(first, n);
}

bool SettingsModel::isGroupShown(const QString& groupId) const
{
    return shownGroups_.contains(groupId);
}

// Sets visible on the count rows after idx but passes over the contents of nested separators,
// which keep their own state. From idx 0 with count 5, a separator of 2 at row 1 moves a from 1 to
// 3, and the loop goes on at row 4.
void SettingsModel::showRange(int idx, int count, bool show)
{
    for (qint64 a = 1; a <= count; ++a) {
        const qint64 row = qint64(idx) + a;
        if (row >= this->count()) {
            break;
        }
        if (row < 0) {
            continue;
        }
        SettingsItem& item = rows_[static_cast<std::size_t>(row)];
        item.visible = show;
        if (isSeparator(item)) {
            a += std::max(0, item.value.toInt());
        }
    }
    refreshRows(idx + 1, count);
}

bool SettingsModel::isRangeVisible(int idx) const
{
    const qint64 row = qint64(idx) + 1;
    return row >= 0 && row < count() && rows_[static_cast<std::size_t>(row)].visible;
}

// Returns the content of "Settings" as JSON, or an empty string when no row is edited. A row's
// slot names the whole setting object, so {"S": {"value": 5}} goes out as {"S": "5.0"}, for edited
// and unedited rows alike. The edited values become the originals, but the set of changed rows
// stays until it is cleared elsewhere.
QString SettingsModel::stringifyChanges()
{
    if (changedRows().isEmpty()) {
        return QString();
    }
    for (const int row : qAsConst(changedRows())) {
        if (row >= 0 && row < count()) {
            rows_[static_cast<std::size_t>(row)].originalValue =
                rows_[static_cast<std::size_t>(row)].value;
        }
    }
    QVariant& settings = jsonMap_[QStringLiteral("Settings")];
    for (const SettingsItem& row : rows_) {
        if (!row.settingSlot.isEmpty()) {
            writeAtSlot(settings, row.settingSlot, 0, valueText(row.value));
        }
    }
    const QJsonObject object = QJsonObject::fromVariantMap(settings.toMap());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

void SettingsModel::onSimplifiedSettingsDataChanged(const QVariant& list)
{
    const QVariantList items = list.toList();
    if (items.size() < 3) {
        return;
    }
    const int target = findSimplifiedTarget(items);
    if (target < 0) {
        QStringList path;
        for (int i = 0; i + 1 < items.size(); ++i) {
            path.append(items[i].toString());
        }
        modelLogger().warnStream() << "No setting " << path.join('.').toStdString()
                                   << " in the settings document: the edit is dropped";
        return;
    }
    updateValue(target, items.last());
    // A setting under a separator refreshes the separator's block; the first
    // row has nothing before it and refreshes itself.
    if (target == 0) {
        refreshRows(0, 1);
    } else {
        refreshRows(target - 1, rows_[static_cast<std::size_t>(target - 1)].value.toInt());
    }
}

// Walks the path down the flat list and returns the setting's row, or -1 when a name is not found
// or the path ends on a separator. For [G, T, S, value] it finds T at level 1 in group G, then S
// among the rows T covers.
int SettingsModel::findSimplifiedTarget(const QVariantList& list) const
{
    const QString group = list.first().toString();
    const QString first = list[1].toString();
    int current = -1;
    for (int row = 0; row < count(); ++row) {
        const SettingsItem& item = rows_[static_cast<std::size_t>(row)];
        if (item.group == group && item.level == 1 && item.nodeName == first) {
            current = row;
            break;
        }
    }
    if (current < 0) {
        return -1;
    }
    for (int i = 2; i + 1 < list.size(); ++i) {
        const QString name = list[i].toString();
        const SettingsItem& item = rows_[static_cast<std::size_t>(current)];
        if (!isSeparator(item)) {
            // [group, S, S, value]: a setting of the group itself.
            if (name == list[i - 1].toString()) {
                continue;
            }
            return -1;
        }
        // One past the block: a separator at row 3 with the value 2 covers rows 4 and 5, so end is
        // 6.
        const int end = static_cast<int>(
            std::min<qint64>(qint64(current) + 1 + std::max(0, item.value.toInt()), count()));
        int found = -1;
        for (int row = current + 1; row < end; ++row) {
            const SettingsItem& candidate = rows_[static_cast<std::size_t>(row)];
            if (candidate.level == item.level + 1 && candidate.nodeName == name) {
                found = row;
                break;
            }
        }
        if (found < 0) {
            return -1;
        }
        current = found;
    }
    return isSeparator(rows_[static_cast<std::size_t>(current)]) ? -1 : current;
}

void SettingsModel::updateValue(int row, const QVariant& value)
{
    // row must be valid, as nothing checks it here. Comparing with originalValue lets an edit back
    // to the loaded value end the pending change.
    SettingsItem& item = rows_[static_cast<std::size_t>(row)];
    item.value = value;
    recordEdit(row, value, item.originalValue);
}

void SettingsModel::refreshRows(int start, int n)
{
    const int first = static_cast<int>(qBound<qint64>(0, start, count()));
    const int end = static_cast<int>(qBound<qint64>(first, qint64(start) + n, count()));
    // Persistent indexes, because the list may be reset before the timer fires; they then turn
    // invalid instead of naming new rows.
    QList<QPersistentModelIndex> changed;
    for (int row = first; row < end; ++row) {
        changed.append(QPersistentModelIndex(index(row)));
    }
    Q_EMIT layoutAboutToBeChanged(changed, QAbstractItemModel::VerticalSortHint);
    // The second signal waits for the event loop. With this as the context object the call is
    // dropped if the model is destroyed first.
    QTimer::singleShot(0, this, [this, changed, first] {
        Q_EMIT layoutChanged(changed, QAbstractItemModel::VerticalSortHint);
        Q_EMIT expandedIndex(first);
    });
}

QVariant SettingsModel::data(const QModelIndex& index, int role) const
{
    if (!isRow(index)) {
        return QVariant();
    }
    const SettingsItem& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case KeyRole: return row.key;
    case GroupRole: return row.group;
    case NameRole: return row.nodeName;
    // The type comes from the value as it now is, not from the declared one: a declared "float"
    // read from text shows as "double".
    case TypeRole: return isSeparator(row) ? SEPARATOR : setting_values::typeName(row.value);
    case ValueRole: return row.value;
    case ValidatorRole: return row.validator;
    case VisibleRole: return row.visible;
    case LevelRole: return row.level;
    case TooltipRole: return row.tooltip;
    default: return QVariant();
    }
}

bool SettingsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != ValueRole || !isRow(index)) {
        return false;
    }
    updateValue(index.row(), value);
    return true;
}

QHash<int, QByteArray> SettingsModel::roleNames() const
{
    return {{KeyRole, "key"},         {GroupRole, "group"}, {NameRole, "name"},
            {TypeRole, "type"},       {ValueRole, "value"}, {ValidatorRole, "validator"},
            {VisibleRole, "visible"}, {LevelRole, "level"}, {TooltipRole, "tooltip"}};
}
