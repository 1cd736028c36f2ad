#pragma once

#include <QObject>

// Placeholder of a colour entry of the scene's material table: registered as
// the QML type "ColorItem". The 3-D scene subsystem replaces this class in
// place.
class TavrixUIColorItem : public QObject
{
    Q_OBJECT

public:
    explicit TavrixUIColorItem(QObject* parent = nullptr);
    ~TavrixUIColorItem() override;
};
