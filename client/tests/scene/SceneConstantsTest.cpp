/*
 * Compares the scene's constant tables with what Qt accepts and defines. Colour strings are parsed
 * by QColor, and the vertex layout names and type numbers are held against QAttribute, so a
 * constant that drifts from Qt's value fails here.
 */
#include "scene/SceneColors.h"
#include "scene/VertexLayouts.h"

#include <QColor>
#include <Qt3DRender/QAttribute>
#include <QtTest>

#include <set>
#include <string>

namespace constants = tavrix_ui::constants;

class SceneConstantsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void coloursAreQtColours()
    {
        for (const char* colour : constants::DEFAULT_SENSOR_COLORS) {
            QVERIFY2(QColor::isValidColor(QLatin1String(colour)), colour);
        }
        std::set<std::string> keys;
        for (const auto& material : constants::MATERIAL_COLORS) {
            // insert() reports false for a key already in the set, so a duplicate material key
            // fails and is named in the message.
            QVERIFY2(keys.insert(material.key).second, material.key);
            QVERIFY2(QColor::isValidColor(QLatin1String(material.outline)), material.key);
            // The shape colour may be null; only the outline is required for every material.
            if (material.shape) {
                QVERIFY2(QColor::isValidColor(QLatin1String(material.shape)), material.key);
            }
        }
        // ARGB: alpha first.
        QCOMPARE(QColor(QLatin1String(constants::MATERIAL_COLORS[13].shape)).alpha(), 0x20);
        QCOMPARE(constants::DEFAULT_SENSOR_COLORS.front(), "#50e3c2");
        QCOMPARE(constants::DEFAULT_SENSOR_COLORS.back(), "#ffffff");
    }

    void vertexLayoutsUseQt3DNamesAndTypes()
    {
        using Qt3DRender::QAttribute;
        QCOMPARE(QString(constants::vertex::POSITION.name),
                 QAttribute::defaultPositionAttributeName());
        QCOMPARE(QString(constants::vertex::COLOR.name), QAttribute::defaultColorAttributeName());
        // The constants are plain integers, so the enum values are cast before comparing.
        QCOMPARE(constants::vertex::TYPE_FLOAT, int(QAttribute::Float));
        QCOMPARE(constants::vertex::TYPE_UNSIGNED_SHORT, int(QAttribute::UnsignedShort));
        QCOMPARE(constants::vertex::TYPE_UNSIGNED_BYTE, int(QAttribute::UnsignedByte));
        QCOMPARE(constants::vertex::POINT_CLOUD[1].byteStride, 4u);
        QCOMPARE(constants::vertex::BOX_SURFACES[1].name, "index");
    }
};

#define main tavrix_qtest_SceneConstantsTest
QTEST_GUILESS_MAIN(SceneConstantsTest)
#undef main
#include "SceneConstantsTest.moc"
