#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QSettings;

// The servers the client has connected to, one row each, kept in the group
// "SERVERINFO" of the client INI file together with the order in which they
// were last connected ("ServerConnectedOrder"), so that the client can go back
// to the most recent one at start.
//
// A server without a name is not stored. Rows are sorted by name after every
// addServerInfo; right after loading they keep the order the INI file lists
// them in. One address keeps one name: adding
// a server drops every other entry with the same address. The connected flags
// live in memory only. Every change is announced to views as rows inserted,
// removed, moved or changed.
//
// Every operation opens the INI file anew, so that other writers of the same
// file in this process (the UI settings) are never overwritten with stale
// content. GUI thread only.
class ServerInfoModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        NameRole = Qt::UserRole + 1,
        IpRole,
        PortRole,
        ConnectedRole,
    };

    struct ServerInfo
    {
        QString name;
        QString ip;
        QString port;
        bool connected = false;
    };

    explicit ServerInfoModel(QObject* parent = nullptr);
    ~ServerInfoModel() override;

    Q_INVOKABLE void addServerInfo(const QString& name, const QString& ip, const QString& port,
                                   bool connected);
    Q_INVOKABLE void setServerConnected(const QString& name, bool connected);
    Q_INVOKABLE void removeServer(const QString& name);
    Q_INVOKABLE void connectToLastServer();
    Q_INVOKABLE bool containsServerName(const QString& name) const;
    Q_INVOKABLE bool containsServerIP(const QString& ip) const;

    // The INI file the list lives in: the user data folder's
    // "tavrix_client_settings.ini", looked up at each call.
    static QString settingsFilePath();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Changes memory only: the INI file keeps the stored entry.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Empty, unconnected entries in memory; nothing is persisted.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

Q_SIGNALS:
    void lastServerSelected(const QString& name, const QString& ip, const QString& port);

private:
    void loadServerList();
    // Removes the INI group, the row and the order entry of name; returns
    // whether the INI group existed.
    bool forgetServer(const QString& name);
    void rememberServer(const ServerInfo& server);
    void writeConnectedOrder();
    void sortRows();
    int rowOf(const QString& name) const;
    static std::unique_ptr<QSettings> openSettings();

    QVector<ServerInfo> servers_;
    QStringList connectedOrder_;
};
