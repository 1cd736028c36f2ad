// What the server pushes to the broker: the input up to its first NUL byte
// is a JSON notification's text, the rest a serialized server message. The
// broker reads both for a secured session of a logged-in user; a counter-line
// notification is handed on as its text.

#include "FuzzQt.h"
#include "FuzzQtJson.h"
#include "FuzzSupport.h"

#include "../FakeUserSession.h"
#include "tavrix_client/ServerMessageBroker.h"

#include <server_message.pb.h>

#include <google/protobuf/stubs/logging.h>

#include <QCoreApplication>

namespace {

// Strings with invalid UTF-8 are reported by the protobuf library on every parse.
void quietProtobuf(google::protobuf::LogLevel, const char*, int, const std::string&) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    korvanta::fuzz::qtApplication("server_message_broker_fuzz");
    static google::protobuf::LogHandler* const before =
        google::protobuf::SetLogHandler(&quietProtobuf);
    (void)before;
    const auto texts = korvanta::fuzz::twoTexts(data, size);
    if (korvanta::fuzz::qtJsonDropsAContainer(texts.first)) {
        return 0; // Qt's reader leaks there
    }
    {
        korvanta::tavrix::ServerMessageBroker broker(nullptr);
        broker.setUserSession(std::make_shared<FakeUserSession>(
            QStringLiteral("6f1c2a3b-0000-4000-8000-000000000001"), QStringLiteral("op"), true));
        QStringList counterLines;
        QObject::connect(&broker, &korvanta::tavrix::ServerMessageBroker::counterLineStateChanged,
                         [&counterLines](const QString& text) { counterLines << text; });

        korvanta::tavrix::protobuf::JsonPush push;
        push.set_text(texts.first);
        broker.handleJsonPush(push);
        KORVANTA_FUZZ_CHECK(counterLines.size() <= 1);
        KORVANTA_FUZZ_CHECK(counterLines.isEmpty() ||
                            counterLines.first() ==
                                QString::fromUtf8(texts.first.c_str(), int(texts.first.size())));

        korvanta::tavrix::protobuf::ServerMessage message;
        if (message.ParseFromString(texts.second)) {
            broker.handleServerMessage(message);
        }
    }
    QCoreApplication::processEvents();
    return 0;
}
