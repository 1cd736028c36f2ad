#pragma once

#include <QAbstractListModel>

class TavrixRootEntity;

// Placeholder of a server configuration model: registered as a creatable QML
// type, always empty. The server configuration subsystem replaces this class
// in place.
class SimplifiedSettingsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit SimplifiedSettingsModel(QObject* parent = nullptr);
    ~SimplifiedSettingsModel() override;

    // The scene root, registered when it is built (nothing reads it back
    // yet).
    static void set_rootEntity(TavrixRootEntity* root);
    static TavrixRootEntity* rootEntity();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
