#include "QtWait.h"
#include "StreamFrames.h"

#include "stream/TcpReader.h"

#include <sim_stream/SimStreamService.h>

#include <QSignalSpy>

using namespace stream_test;
using tavrix_client_stream::TcpReader;
using tavrix_pipeline::RawDataToCloudConverter;

namespace {

// Takes results and checks each against what the generator sent for its
// sensor and tick; counts clouds and lists.
struct Checker
{
    const tavrix_sim::SceneGenerator& generator;
    int clouds = 0;
    int lists = 0;

    void take(RawDataToCloudConverter& converter)
    {
        for (const auto& result : converter.takeResults()) {
            if (result->kind == 1) {
                const auto& cloud = static_cast<tavrix_pipeline::CloudVariant&>(*result).cloud;
                const std::string& id = cloud.header().get<korvanta::kcl::SensorID>().value;
                const int sensor = std::stoi(id.substr(id.rfind('-') + 1));
                expectCloud(
                    cloud,
                    generator.cloud(sensor, cloud.header().get<korvanta::kcl::Sequence>().value));
                ++clouds;
            } else {
                ASSERT_EQ(result->kind, 2);
                const auto& set =
                    static_cast<tavrix_pipeline::TrackableVariant&>(*result).trackables;
                const auto period = generator.options().periodNs;
                expectTrackables(set, generator.trackables(set.timestamp() / period));
                ++lists;
            }
        }
    }
};

} // namespace

// The simulated server's stream through the reader and the converter: plain,
// encrypted with a token, and after the listeners restart.
TEST(StreamEndToEndTest, DecodedResultsEqualWhatTheServerSent)
{
    tavrix_sim::SimStreamServer::Options options;
    options.rateHz = 50;
    options.scene.seed = 5;
    options.scene.sensors = 3;
    options.scene.rows = 8;
    options.scene.columns = 300;
    options.scene.objects = 4;
    options.scene.periodNs = 20'000'000;
    const tavrix_sim::SceneGenerator generator(options.scene);
    tavrix_sim::SimStreamService server(options);
    ASSERT_TRUE(server.start());
    const quint16 port = server.monitorPort();
    ASSERT_NE(port, 0);
    ASSERT_NE(server.configurePort(), 0);
    ASSERT_NE(server.configurePort(), port);

    TcpReader reader;
    QSignalSpy connected(&reader, &TcpReader::socketConnected);
    auto converter = std::make_unique<RawDataToCloudConverter>();
    auto link = QObject::connect(&reader, &TcpReader::bufferReceived,
                                 [&](const QByteArray& data) { converter->produce(data); });
    Q_EMIT reader.connectToServer("127.0.0.1", port);

    Checker plain{generator};
    ASSERT_TRUE(waitUntil(
        [&] {
            plain.take(*converter);
            return plain.clouds >= 9 && plain.lists >= 3;
        },
        20000));

    // Encrypted from now on; the dropped connection is reconnected by the reader.
    const auto key = testToken();
    server.setToken(key);
    // The reader ignores a reconnect that comes within its interval of the
    // connect request; plain frames can all arrive sooner than that.
    pump(150);
    server.dropConnections();
    ASSERT_TRUE(waitUntil([&] { return connected.count() >= 2; }, 10000));
    QObject::disconnect(link);
    converter = std::make_unique<RawDataToCloudConverter>();
    link = QObject::connect(&reader, &TcpReader::bufferReceived,
                            [&](const QByteArray& data) { converter->produce(data); });
    ASSERT_TRUE(waitUntil([&] { return converter->bytesAwaitingToken() > 0; }, 10000));
    EXPECT_TRUE(converter->takeResults().empty()) << "no encrypted frame decodes without a token";

    TokenScope token(key);
    Checker encrypted{generator};
    ASSERT_TRUE(waitUntil(
        [&] {
            encrypted.take(*converter);
            return encrypted.clouds >= 6 && encrypted.lists >= 2;
        },
        20000));

    // The listeners restart on the same ports; the reader comes back. As
    // above, the restart must come after the reader's interval, which the
    // encrypted frames can all beat on a quiet machine.
    pump(150);
    ASSERT_TRUE(server.restartListeners());
    EXPECT_EQ(server.monitorPort(), port);
    ASSERT_TRUE(waitUntil([&] { return connected.count() >= 3; }, 10000));
    Checker restarted{generator};
    ASSERT_TRUE(waitUntil(
        [&] {
            restarted.take(*converter);
            return restarted.clouds >= 3;
        },
        20000));
    QObject::disconnect(link);
}
