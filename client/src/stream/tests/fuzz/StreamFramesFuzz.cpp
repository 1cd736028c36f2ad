// Bytes of the data stream as the server's connection delivers them, in the
// pieces the first input byte chooses (see FuzzSplits.h). With bit 7 of that
// byte set, a fixed security token is in the contract, so that encrypted
// frames are decrypted; without it they are dropped. After each piece the
// decode tasks are waited for, so a run depends only on its input.

#include "FuzzQuietLogging.h"
#include "FuzzSplits.h"
#include "FuzzSupport.h"

#include "stream/RawDataToCloudConverter.h"

#include <message_board/CyberSecurityContract.h>

#include <QByteArray>
#include <QThreadPool>
#include <QtGlobal>

using korvanta::messaging::CyberSecurityContract;
using tavrix_pipeline::RawDataToCloudConverter;

namespace {

void quietQt(QtMsgType, const QMessageLogContext&, const QString&) {}

CyberSecurityContract::SecurityToken fixedToken()
{
    CyberSecurityContract::SecurityToken token;
    for (std::size_t i = 0; i < token.size(); ++i) {
        token[i] = static_cast<unsigned char>(0x8F ^ (i * 37));
    }
    return token;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = korvanta::fuzz::quietLogging();
    (void)quiet;
    static const QtMessageHandler previous = qInstallMessageHandler(&quietQt);
    (void)previous;
    if (size == 0) {
        return 0;
    }
    auto& contract = CyberSecurityContract::instance();
    if (data[0] & 0x80) {
        contract.updateSecurityToken(fixedToken());
    } else {
        contract.updateSecurityToken(boost::none);
    }

    const korvanta::fuzz::SplitInput input = korvanta::fuzz::splitInput(data, size);
    std::size_t results = 0;
    {
        RawDataToCloudConverter converter;
        for (const auto& piece : input.pieces) {
            converter.produce(QByteArray(reinterpret_cast<const char*>(piece.data()),
                                         static_cast<int>(piece.size())));
            QThreadPool::globalInstance()->waitForDone();
            for (const auto& result : converter.takeResults()) {
                KORVANTA_FUZZ_CHECK(result && (result->kind == 1 || result->kind == 2));
                ++results;
            }
        }
    }
    // Every frame lies between two separators of 16 bytes.
    KORVANTA_FUZZ_CHECK(results * RawDataToCloudConverter::SEPARATOR_SIZE <= input.whole.size());
    contract.updateSecurityToken(boost::none);
    return 0;
}
