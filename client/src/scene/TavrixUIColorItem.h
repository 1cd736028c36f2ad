#pragma once

#include <QObject>
#include <QString>

// One entry of the scene's colour table for QML ("ColorItem"): writing
// `shapeColor` recolours the shared material of `shapeKey` at once, for every
// entity that uses it. Nothing persists the change.
//
// GUI thread.
class TavrixUIColorItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString shapeKey READ shapeKey NOTIFY keyChanged)
    Q_PROPERTY(QString shapeColor READ shapeColor WRITE setShapeColor NOTIFY colorChanged)

public:
    explicit TavrixUIColorItem(QObject* parent = nullptr);
    ~TavrixUIColorItem() override;

    QString shapeKey() const { return key; }
    void setShapeKey(const QString& shapeKey);
    QString shapeColor() const { return color; }
    // Outside a material table (an item made in QML) only the text is kept.
    void setShapeColor(const QString& shapeColor);

Q_SIGNALS:
    void keyChanged();
    void colorChanged();

private:
    QString key;
    QString color;
};
