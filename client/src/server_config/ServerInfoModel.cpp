/*
 * Keeps a list of servers both as rows for views and as one INI group per server name. The
 * constructor loads the rows and connectedOrder_. addServerInfo goes through rememberServer, which
 * forgets the old entry, stores the new one and puts its row at the sorted place; forgetServer
 * also serves removal and the dropping of other names with the same address. setData, insertRows
 * and removeRows touch servers_ alone, so rows and file can differ.
 */
#include "server_config/ServerInfoModel.h"

#include "logging/UserDataFolder.h"
#include "server_config/ServerListKeys.h"

#include <QDebug>
#include <QSettings>

#include <algorithm>

namespace keys = tavrix_ui::constants::server_list;

namespace {

bool byName(const ServerInfoModel::ServerInfo& a, const ServerInfoModel::ServerInfo& b)
{
    // QString compares UTF-16 code units: case-sensitive, a prefix first.
    return a.name < b.name;
}

} // namespace

ServerInfoModel::ServerInfoModel(QObject* parent) : QAbstractListModel(parent) { loadServerList(); }

ServerInfoModel::~ServerInfoModel() = default;

// No separator is put between the two parts, so the folder text has to end in one for the file to
// lie inside that folder.
QString ServerInfoModel::settingsFilePath()
{
    return QString::fromLocal8Bit(userDataFolder().c_str()) + QLatin1String(keys::SETTINGS_FILE);
}

std::unique_ptr<QSettings> ServerInfoModel::openSettings()
{
    return std::make_unique<QSettings>(settingsFilePath(), QSettings::IniFormat);
}

// Runs in the constructor, before a view can be attached, so rows are appended without
// beginInsertRows. A second call would add the same rows again.
void ServerInfoModel::loadServerList()
{
    auto settings = openSettings();
    settings->beginGroup(QLatin1String(keys::GROUP));
    const QStringList groups = settings->childGroups();
    for (const QString& group : groups) {
        settings->beginGroup(group);
        ServerInfo server;
        server.name = group;
        server.ip = settings->value(QLatin1String(keys::SERVER_IP)).toString();
        server.port = settings->value(QLatin1String(keys::SERVER_PORT)).toString();
        servers_.append(server);
        settings->endGroup();
    }
    // The order is stored beside the group, not in it, so the group must be closed first.
    // QSettings gives a list of one name back as a plain string, which toStringList turns into a
    // list again.
    settings->endGroup();
    connectedOrder_ = settings->value(QLatin1String(keys::SERVER_CONNECTED_ORDER)).toStringList();
}

int ServerInfoModel::rowOf(const QString& name) const
{
    for (int row = 0; row < servers_.size(); ++row) {
        if (servers_[row].name == name) {
            return row;
        }
    }
    return -1;
}

void ServerInfoModel::writeConnectedOrder()
{
    openSettings()->setValue(QLatin1String(keys::SERVER_CONNECTED_ORDER), connectedOrder_);
}

// File, rows and order are cleared independently, so a name present in only one of them is still
// dropped there.
bool ServerInfoModel::forgetServer(const QString& name)
{
    bool existed = false;
    {
        auto settings = openSettings();
        settings->beginGroup(QLatin1String(keys::GROUP));
        const QStringList groups = settings->childGroups();
        for (const QString& group : groups) {
            if (group == name) {
                settings->remove(group);
                existed = true;
            }
        }
        settings->endGroup();
    }
    const int row = rowOf(name);
    if (row >= 0) {
        beginRemoveRows(QModelIndex(), row, row);
        servers_.remove(row);
        endRemoveRows();
    }
    connectedOrder_.removeOne(name);
    writeConnectedOrder();
    return existed;
}

// Sorts row numbers first, so that the same permutation can carry the persistent indexes along.
// For the names C, A, B oldRows becomes 1, 2, 0 and newRowOf its inverse 2, 0, 1: C, once row 0,
// is now row 2. The sort is stable, so rows with equal names keep their order.
void ServerInfoModel::sortRows()
{
    if (std::is_sorted(servers_.begin(), servers_.end(), byName)) {
        return;
    }
    // Rows straight from the file keep the file's order until the first
    // addition; then the whole list is reordered and views told so.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Views and proxies may create persistent indexes while they handle layoutAboutToBeChanged, so
    // the list is taken after the signal; one missed here would go on pointing at its old row.
    const QModelIndexList before = persistentIndexList();
    QVector<int> oldRows(servers_.size());
    for (int row = 0; row < oldRows.size(); ++row) {
        oldRows[row] = row;
    }
    std::stable_sort(oldRows.begin(), oldRows.end(),
                     [this](int a, int b) { return byName(servers_[a], servers_[b]); });
    QVector<ServerInfo> sorted;
    QVector<int> newRowOf(servers_.size());
    for (int row = 0; row < oldRows.size(); ++row) {
        sorted.append(servers_[oldRows[row]]);
        newRowOf[oldRows[row]] = row;
    }
    servers_ = sorted;
    QModelIndexList after;
    for (const QModelIndex& index : before) {
        after.append(index.isValid() ? this->index(newRowOf[index.row()], index.column())
                                     : QModelIndex());
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// The old entry goes first, so a name that is added again is replaced rather than doubled.
void ServerInfoModel::rememberServer(const ServerInfo& server)
{
    forgetServer(server.name);
    {
        auto settings = openSettings();
        settings->beginGroup(QLatin1String(keys::GROUP));
        settings->beginGroup(server.name);
        settings->setValue(QLatin1String(keys::SERVER_IP), server.ip);
        settings->setValue(QLatin1String(keys::SERVER_PORT), server.port);
    }
    // upper_bound needs a sorted list, and rows fresh from the file or renamed through setData may
    // not be. With A and C present, B then gets row 1.
    sortRows();
    const auto at = std::upper_bound(servers_.begin(), servers_.end(), server, byName);
    const int row = static_cast<int>(at - servers_.begin());
    beginInsertRows(QModelIndex(), row, row);
    servers_.insert(row, server);
    endInsertRows();
    // forgetServer has just removed the name, so it moves to the end: A, B becomes B, A when A is
    // added again. This happens whether or not the server is marked connected.
    connectedOrder_.append(server.name);
    writeConnectedOrder();
}

void ServerInfoModel::addServerInfo(const QString& name, const QString& ip, const QString& port,
                                    bool connected)
{
    // A server is kept under its name: a report without one (a connection
    // attempt refused before it was named) has nothing to store.
    if (name.isEmpty()) {
        return;
    }
    rememberServer({name, ip, port, connected});
    // One address keeps one name, the most recent.
    QStringList sameAddress;
    // Names are collected before anything is removed, because forgetServer shrinks servers_ and
    // would break the loop over it.
    for (const ServerInfo& server : qAsConst(servers_)) {
        if (server.ip == ip && server.name != name) {
            sameAddress.append(server.name);
        }
    }
    for (const QString& other : qAsConst(sameAddress)) {
        forgetServer(other);
    }
}

void ServerInfoModel::setServerConnected(const QString& name, bool connected)
{
    const int row = rowOf(name);
    if (row < 0) {
        return;
    }
    servers_[row].connected = connected;
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {ConnectedRole});
}

void ServerInfoModel::removeServer(const QString& name) { forgetServer(name); }

void ServerInfoModel::connectToLastServer()
{
    if (connectedOrder_.isEmpty()) {
        return;
    }
    // Only the newest name is tried: if it has no row, nothing is emitted and older names are not
    // looked at.
    const int row = rowOf(connectedOrder_.last());
    if (row < 0) {
        return;
    }
    const ServerInfo& server = servers_[row];
    Q_EMIT lastServerSelected(server.name, server.ip, server.port);
}

bool ServerInfoModel::containsServerName(const QString& name) const { return rowOf(name) >= 0; }

bool ServerInfoModel::containsServerIP(const QString& ip) const
{
    return std::any_of(servers_.begin(), servers_.end(),
                       [&ip](const ServerInfo& server) { return server.ip == ip; });
}

int ServerInfoModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : servers_.size();
}

QVariant ServerInfoModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= servers_.size()) {
        return QVariant();
    }
    const ServerInfo& server = servers_[index.row()];
    switch (role) {
    case NameRole: return server.name;
    case IpRole: return server.ip;
    case PortRole: return server.port;
    case ConnectedRole: return server.connected;
    default: return QVariant();
    }
}

QHash<int, QByteArray> ServerInfoModel::roleNames() const
{
    return {{NameRole, "name"}, {IpRole, "ip"}, {PortRole, "port"}, {ConnectedRole, "connected"}};
}

Qt::ItemFlags ServerInfoModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= servers_.size()) {
        return Qt::NoItemFlags;
    }
    // While connected, a row lacks ItemIsEditable, so views offer no editor for it.
    if (servers_[index.row()].connected) {
        return Qt::ItemIsSelectable;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool ServerInfoModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= servers_.size()) {
        return false;
    }
    ServerInfo& server = servers_[index.row()];
    switch (role) {
    case NameRole: server.name = value.toString(); break;
    case IpRole: server.ip = value.toString(); break;
    case PortRole: server.port = value.toString(); break;
    case ConnectedRole: server.connected = value.toBool(); break;
    default:
        qDebug().noquote() << "ServerInfoModel role:" << role << " does not exist.";
        return false;
    }
    Q_EMIT dataChanged(index, index, {role});
    return true;
}

bool ServerInfoModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || row > servers_.size() || count <= 0) {
        return false;
    }
    // The last row is inclusive: three rows at row 2 are announced as 2 to 4. A row equal to the
    // size appends.
    beginInsertRows(QModelIndex(), row, row + count - 1);
    servers_.insert(row, count, ServerInfo());
    endInsertRows();
    return true;
}

bool ServerInfoModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row >= servers_.size()) {
        return false;
    }
    // A count past the end is cut: with five rows, row 3 and count 10 give last 4, and two rows
    // go.
    const int last = std::min(row + count, static_cast<int>(servers_.size())) - 1;
    beginRemoveRows(QModelIndex(), row, last);
    servers_.remove(row, last - row + 1);
    endRemoveRows();
    return true;
}
