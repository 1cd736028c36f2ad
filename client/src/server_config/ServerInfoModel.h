#pragma once

#include <QAbstractListModel>

// Placeholder of a server configuration model: registered as a creatable QML
// type, always empty. The server configuration subsystem replaces this class
// in place.
class ServerInfoModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit ServerInfoModel(QObject* parent = nullptr);
    ~ServerInfoModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
