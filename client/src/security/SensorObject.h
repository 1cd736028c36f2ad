#pragma once

#include <QObject>
#include <QString>

namespace korvanta::qml {

// One row of the sensor credentials panel: a lidar name with its secured and
// authentication-failed marks, fixed when the control makes it.
class SensorObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool secured READ secured CONSTANT)
    Q_PROPERTY(bool authFailed READ authFailed CONSTANT)

public:
    SensorObject(const QString& name, bool secured, bool authFailed, QObject* parent = nullptr)
        : QObject(parent), name_(name), secured_(secured), authFailed_(authFailed)
    {
    }

    QString name() const { return name_; }
    bool secured() const { return secured_; }
    bool authFailed() const { return authFailed_; }

private:
    QString name_;
    bool secured_;
    bool authFailed_;
};

} // namespace korvanta::qml
