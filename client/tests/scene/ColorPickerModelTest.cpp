// The per-lidar colour model: colours handed to new lidars, rows rebuilt or
// kept as the server's sensor list says, colours stored per server.

#include "scene/ColorPickerModel.h"
#include "settings/TavrixVisualizerSettings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using tavrix_ui::ColorPickerModel;

// Lets a QVariant carry a std::string, which deliveries() needs to read the lidar name out of a
// recorded visibility signal.
Q_DECLARE_METATYPE(std::string)

namespace {

// "Lidar:C:10.0.0.3" -> one sensor record.
korvanta::tavrix::SensorInfoVector sensors(const QStringList& entries)
{
    // Each entry must have three parts, type, name and host, because at() does not accept a
    // missing index. The split is on every colon, so a host that contains colons, such as an IPv6
    // address, would be cut short here.
    korvanta::tavrix::SensorInfoVector list;
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        korvanta::tavrix::grpc_client::state::SectionInfo<0> info;
        info.sensorType = parts.at(0).toStdString();
        info.name = parts.at(1).toStdString();
        info.host = parts.at(2).toStdString();
        list.push_back(info);
    }
    return list;
}

// The rows as "name color enabled", in row order.
QStringList rowsOf(ColorPickerModel& model)
{
    // Turns the rows into plain text so that a single comparison covers order, name, colour and
    // visibility, and a mismatch is readable in the log.
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex index = model.index(i);
        rows << QStringLiteral("%1 %2 %3")
                    .arg(model.data(index, ColorPickerModel::NameRole).toString(),
                         model.data(index, ColorPickerModel::ColorRole).toString(),
                         model.data(index, ColorPickerModel::EnabledRole).toBool() ? "on" : "off");
    }
    return rows;
}

} // namespace

// All tests work on the one shared model instance, so whatever a test leaves in it is there for
// the next. init() empties the model before every test function and data row, and the tests use
// server keys of their own to keep stored colours apart.
class ColorPickerModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dataDir.isValid());
        // Comes before the first instance() call, so that the model and its settings start out
        // with the temporary folder.
        qputenv("DOWNLOADS", (dataDir.path() + QLatin1Char('/')).toUtf8());
        // QSignalSpy can only record arguments whose type Qt knows by name at run time. Without
        // this the std::string argument of the visibility signal would be lost.
        qRegisterMetaType<std::string>("std::string");
        model = ColorPickerModel::instance();
    }

    // Qt Test calls this before each test function and each data row. saveAndReadBack() also calls
    // it halfway, to start afresh for its second server.
    void init()
    {
        // Forget every lidar: a list without lidars rebuilds to nothing.
        model->sensorOriginsUpdate(sensors({QStringLiteral("PTZCamera:cam:10.9.9.9")}), QString());
        model->clearList();
    }

    // Each row gives the stored colours and the lists to deliver, then the rows and signals
    // expected. In the last row the stored entry is named "old" but has the address of L2. L2
    // still gets #0000ff, so a stored colour follows the address and not the name.
    void deliveries_data()
    {
        QTest::addColumn<QString>("stored");           // colour JSON stored for the server, or null
        QTest::addColumn<QList<QStringList>>("lists"); // sensor lists delivered in turn
        QTest::addColumn<bool>("disableBetween"); // the operator hides the first row between lists
        QTest::addColumn<QStringList>("rows");
        // Read by the index of the delivery, so it needs one number for each entry in lists.
        QTest::addColumn<QList<int>>("updates"); // customSensorColorUpdated per delivery
        QTest::addColumn<int>("colorArrays");    // customSensorColors emitted by publishColors
        QTest::addColumn<QStringList>("hidden"); // updateSensorPointCloudVisibility(name, false)

        // Delivered out of order on purpose. Colours go out in order of arrival, so C takes the
        // first default, #50e3c2, then A #ff0000 and B #ffff00, while the rows come back as A, B,
        // C.
        const QStringList cab{"Lidar:C:10.0.0.3", "Lidar:A:10.0.0.1", "Lidar:B:10.0.0.2"};
        QTest::newRow("nothing stored") << QString() << QList<QStringList>{} << false
                                        << QStringList{} << QList<int>{} << 0 << QStringList{};
        // Stored rows appear without any sensor list. Only the disabled L7 leads to a visibility
        // call; the enabled L6 needs none.
        QTest::newRow("stored row hidden")
            << R"([{"IP":"10.0.0.7","color":"#123456","enabled":false,"name":"L7"},)"
               R"({"IP":"10.0.0.6","color":"#654321","enabled":true,"name":"L6"}])"
            << QList<QStringList>{} << false << QStringList{"L6 #654321 on", "L7 #123456 off"}
            << QList<int>{} << 1 << QStringList{"L7"};
        QTest::newRow("C, A, B never seen")
            << QString() << QList<QStringList>{cab} << false
            << QStringList{"A #ff0000 on", "B #ffff00 on", "C #50e3c2 on"} << QList<int>{3} << 0
            << QStringList{};
        // An unchanged list of lidars keeps the rows, so the second delivery sends no updates.
        QTest::newRow("same list twice")
            << QString() << QList<QStringList>{cab, cab} << false
            << QStringList{"A #ff0000 on", "B #ffff00 on", "C #50e3c2 on"} << QList<int>{3, 0} << 0
            << QStringList{};
        // The camera gets no row and uses up no default colour, so L2 has the second one.
        const QStringList withCamera{"Lidar:L1:10.0.0.1", "PTZCamera:cam:10.0.0.9",
                                     "Lidar:L2:10.0.0.2"};
        // The second delivery does rebuild here: both lidars are reported again, and L1, hidden in
        // between, comes back visible with its colour unchanged.
        QTest::newRow("two lidars and a camera")
            << QString() << QList<QStringList>{withCamera, withCamera} << true
            << QStringList{"L1 #50e3c2 on", "L2 #ff0000 on"} << QList<int>{2, 2} << 0
            << QStringList{};
        QStringList sixteen;
        for (int i = 0; i < 16; ++i) {
            // The number is padded to two digits so that order by name equals order of arrival:
            // S02 sorts before S10, whereas S2 would not.
            sixteen << QStringLiteral("Lidar:S%1:10.0.1.%2").arg(i, 2, 10, QLatin1Char('0')).arg(i);
        }
        QStringList sixteenRows;
        for (int i = 0; i < 16; ++i) {
            sixteenRows << QStringLiteral("S%1 %2 on")
                               .arg(i, 2, 10, QLatin1Char('0'))
                               .arg(ColorPickerModel::defaultColorList().at(i % 15));
        }
        QTest::newRow("sixteen lidars") << QString() << QList<QStringList>{sixteen} << false
                                        << sixteenRows << QList<int>{16} << 0 << QStringList{};
        // Colours read from the server's stored text stay with their lidars.
        QTest::newRow("stored colours kept")
            << R"([{"IP":"10.0.0.2","color":"#0000ff","enabled":true,"name":"old"}])"
            << QList<QStringList>{{"Lidar:L1:10.0.0.1", "Lidar:L2:10.0.0.2"}} << false
            << QStringList{"L1 #50e3c2 on", "L2 #0000ff on"} << QList<int>{2} << 1 << QStringList{};
    }

    void deliveries()
    {
        QFETCH(QString, stored);
        QFETCH(QList<QStringList>, lists);
        QFETCH(bool, disableBetween);
        QFETCH(QStringList, rows);
        QFETCH(QList<int>, updates);
        QFETCH(int, colorArrays);
        QFETCH(QStringList, hidden);

        const QString port = QString::number(++serverCount);
        // A null text means that nothing is written for this server at all, which differs from
        // storing an empty text.
        if (!stored.isNull()) {
            korvanta::TavrixVisualizerSettings::getInstance()->setSensorColorInfo(
                QStringLiteral("10.1.1.1:") + port, stored);
        }
        QSignalSpy arrays(model, &ColorPickerModel::customSensorColors);
        QSignalSpy visibility(model, &ColorPickerModel::updateSensorPointCloudVisibility);
        QSignalSpy layout(model, &ColorPickerModel::layoutChanged);
        model->readColors(QStringLiteral("10.1.1.1"), port);
        // Reading alone announces no colours. They go out when publishColors() is called, so the
        // two steps can be apart in time.
        QCOMPARE(arrays.count(), 0);
        model->publishColors();
        QCOMPARE(arrays.count(), colorArrays);
        QCOMPARE(layout.count(), 1);
        QStringList hiddenNames;
        for (const auto& call : visibility) {
            // Publishing only ever hides: a call with true would mean that visible lidars are
            // announced too.
            QVERIFY(!call.at(1).toBool());
            hiddenNames << QString::fromStdString(call.at(0).value<std::string>());
        }
        QCOMPARE(hiddenNames, hidden);

        for (int i = 0; i < lists.size(); ++i) {
            if (i > 0 && disableBetween) {
                QVERIFY(model->setData(model->index(0), false, ColorPickerModel::EnabledRole));
            }
            // Created after the row was hidden, because that edit sends the same signal and would
            // be counted as part of the delivery.
            QSignalSpy updated(model, &ColorPickerModel::customSensorColorUpdated);
            layout.clear();
            // The second argument has no bearing on the expected rows, which is why a meaningless
            // text is passed.
            model->sensorOriginsUpdate(sensors(lists.at(i)), QStringLiteral("ignored"));
            QCOMPARE(updated.count(), updates.at(i));
            // However many lidars a rebuild reports, the views are told once: sixteen updates
            // still come with a single layoutChanged. A delivery that keeps the rows sends none.
            QCOMPARE(layout.count(), updates.at(i) > 0 ? 1 : 0);
        }
        QCOMPARE(rowsOf(*model), rows);
        QCOMPARE(model->count(), rows.size());
    }

    // Covers edits the model must turn down without a signal, then one it accepts, and last the
    // lists of default colours and role names.
    void refusalsAndLists()
    {
        model->sensorOriginsUpdate(sensors({"Lidar:L1:10.0.0.1"}), QString());
        model->readColors(QStringLiteral("10.2.2.2"), QStringLiteral("1"));
        QSignalSpy updated(model, &ColorPickerModel::customSensorColorUpdated);

        model->updateListItem(QStringLiteral("no such lidar"), QStringLiteral("#000000"));
        QCOMPARE(updated.count(), 0);
        // An accepted colour change is saved at once, so the text for this server also shows that
        // the refused one wrote nothing.
        QCOMPARE(
            korvanta::TavrixVisualizerSettings::getInstance()->getSensorColorInfo("10.2.2.2:1"),
            QStringLiteral("{[]}"));

        // The value after EnabledRole stands for a role the model does not know. It is refused for
        // writing here and gives an invalid value for reading below.
        QVERIFY(!model->setData(model->index(0), QStringLiteral("x"),
                                ColorPickerModel::EnabledRole + 1));
        // The model holds one lidar, so there is no row 1 and the index is invalid.
        QVERIFY(!model->setData(model->index(1), QStringLiteral("x"), ColorPickerModel::NameRole));
        QVERIFY(!model->data(model->index(0), ColorPickerModel::EnabledRole + 1).isValid());
        // Rows follow the sensor lists and the stored colours, so views cannot add or remove them
        // through the general model interface.
        QVERIFY(!model->insertRows(0, 1));
        QVERIFY(!model->removeRows(0, 1));
        QCOMPARE(updated.count(), 0);

        QVERIFY(model->setData(model->index(0), false, ColorPickerModel::EnabledRole));
        QCOMPARE(updated.count(), 1);
        const QJsonObject sent = updated.at(0).at(0).toJsonObject();
        QCOMPARE(sent.value("name").toString(), QStringLiteral("L1"));
        // The default of true makes a missing "enabled" key fail the check instead of passing as
        // false.
        QCOMPARE(sent.value("enabled").toBool(true), false);

        // The 15 colours are followed by "picker", an entry for the colour list on screen. It is
        // not a colour, so the list that lidars draw from must not contain it.
        QCOMPARE(model->defaultColors().size(), 16);
        QCOMPARE(model->defaultColors().last(), QStringLiteral("picker"));
        QCOMPARE(ColorPickerModel::defaultColorList().size(), 15);
        QVERIFY(!ColorPickerModel::defaultColorList().contains(QStringLiteral("picker")));
        QCOMPARE(model->roleNames().value(ColorPickerModel::IpRole), QByteArray("IP"));
    }

    // The colour list on screen must learn that the rows went away on
    // disconnection, or it keeps drawing (and reading) rows that are gone.
    void clearingResetsTheViews()
    {
        model->sensorOriginsUpdate(sensors({QStringLiteral("Lidar:L1:10.0.0.1")}), QString());
        QCOMPARE(model->rowCount(), 1);
        // Watches only from here on, so that signals from the delivery above are not counted as
        // the reset.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        model->clearList();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(resets.count(), 1);
    }

    // Colours chosen under two servers come back under each server's key.
    void saveAndReadBack()
    {
        const QStringList lidars{"Lidar:L1:10.0.0.1", "Lidar:L2:10.0.0.2"};
        model->readColors(QStringLiteral("192.168.0.1"), QStringLiteral("17177"));
        model->sensorOriginsUpdate(sensors(lidars), QString());
        model->updateListItem(QStringLiteral("L2"), QStringLiteral("#0000ff")); // saves at once
        const QString first = model->toJson();
        // The comparison is on exact text. It works because QJsonObject keeps its keys sorted, so
        // IP, color, enabled and name come out in the same order each time.
        QCOMPARE(first, QStringLiteral(
                            R"([{"IP":"10.0.0.1","color":"#50e3c2","enabled":true,"name":"L1"},)"
                            R"({"IP":"10.0.0.2","color":"#0000ff","enabled":true,"name":"L2"}])"));
        model->saveColors();
        // Clearing empties the rows on screen only. The text saved for the first server must
        // survive it, as the loop at the end checks.
        model->clearList();

        // The bracketed IPv6 address contains colons itself, so this also checks that such a host
        // works as part of the settings key.
        model->readColors(QStringLiteral("[::1]"), QStringLiteral("1"));
        init();
        model->sensorOriginsUpdate(sensors(lidars), QString());
        model->updateListItem(QStringLiteral("L1"), QStringLiteral("#00ff00"));
        // Taken before the rows are cleared. No saveColors() is needed for this server, because
        // updateListItem() has already saved.
        const QString second = model->toJson();
        model->clearList();

        korvanta::TavrixVisualizerSettings::getInstance()->sync();
        // No sensor list is delivered in this loop, so the rows can only come from the stored
        // text. The first server is read after the second was in use, which shows that neither
        // overwrote the other.
        for (const auto& [ip, port, expected] :
             {std::tuple<QString, QString, QString>{"192.168.0.1", "17177", first},
              {"[::1]", "1", second}}) {
            QSignalSpy arrays(model, &ColorPickerModel::customSensorColors);
            model->readColors(ip, port);
            model->publishColors();
            QCOMPARE(arrays.count(), 1);
            QCOMPARE(model->toJson(), expected);
        }
    }

private:
    QTemporaryDir dataDir;
    // Points to the shared instance, which this class does not own and must not delete.
    ColorPickerModel* model = nullptr;
    int serverCount = 0;
};

#define main tavrix_qtest_ColorPickerModelTest
// Creates a QCoreApplication only, so the test runs without a display.
QTEST_GUILESS_MAIN(ColorPickerModelTest)
#undef main
#include "ColorPickerModelTest.moc"
