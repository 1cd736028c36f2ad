/*
 * Checks the client's constants against the Qt rules they have to follow. Colour texts must parse
 * as QColor, vertex attribute names and component types must equal Qt3D's own, and the URL and
 * command templates must give the expected text once filled in. A few entries are also pinned by
 * position, so reordering those tables can fail a test.
 */
#include "utils/ClientConstants.h"

#include <Qt3DRender/QAttribute>
#include <QColor>
#include <QtTest>

#include <set>
#include <string>

namespace constants = tavrix_ui::constants;

class ClientConstantsTest : public QObject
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
            // insert reports false for a key already in the set, so a duplicate material key fails
            // here. Storing std::string compares the text, not the pointers.
            QVERIFY2(keys.insert(material.key).second, material.key);
            QVERIFY2(QColor::isValidColor(QLatin1String(material.outline)), material.key);
            // The shape colour may be null, whereas the outline is checked for every material.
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
        // Qt3D binds a buffer to a shader input by attribute name, so a differing name would leave
        // the input without its data.
        QCOMPARE(QString(constants::vertex::POSITION.name), QAttribute::defaultPositionAttributeName());
        QCOMPARE(QString(constants::vertex::COLOR.name), QAttribute::defaultColorAttributeName());
        QCOMPARE(constants::vertex::TYPE_FLOAT, int(QAttribute::Float));
        QCOMPARE(constants::vertex::TYPE_UNSIGNED_SHORT, int(QAttribute::UnsignedShort));
        QCOMPARE(constants::vertex::TYPE_UNSIGNED_BYTE, int(QAttribute::UnsignedByte));
        // The suffix in 4u matters: QCOMPARE wants both sides to be of the same type.
        QCOMPARE(constants::vertex::POINT_CLOUD[1].byteStride, 4u);
        QCOMPARE(constants::vertex::BOX_SURFACES[1].name, "index");
    }

    void loginUrls()
    {
        // The template itself supplies the square brackets, which keep the address's colons apart
        // from the one before port 8080.
        QCOMPARE(QString(constants::http::LOGIN_URL_IPV6).arg("fe80::1").arg(8080),
                 QString("http://[fe80::1]:8080/v2/login"));
        QCOMPARE(QString(constants::http::SET_CREDENTIALS).arg("u").arg("p").arg("r"),
                 QString("SetCredentials:u:p:r"));
    }
};

QTEST_GUILESS_MAIN(ClientConstantsTest)
#include "client_constants_test.moc"
