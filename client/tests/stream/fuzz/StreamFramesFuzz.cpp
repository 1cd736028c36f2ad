// Bytes of the data stream as the server's connection delivers them, in the
// pieces the first input byte chooses (see FuzzSplits.h). With bit 7 of that
// byte set, a fixed security token is in the contract, so that encrypted
// frames are decrypted; without it they wait for one, and with bit 6 set it
// is stored after half the pieces, when the waiting frames are cut. After
// each piece the decode tasks are waited for, so a run depends only on its
// input.

#include "FuzzQt.h"
#include "FuzzSplits.h"
#include "FuzzSupport.h"

#include "stream/RawDataToCloudConverter.h"

#include <message_board/CyberSecurityContract.h>

#include <QByteArray>
#include <QThreadPool>
#include <QtGlobal>

#include <cstdint>

using korvanta::messaging::CyberSecurityContract;
using tavrix_pipeline::RawDataToCloudConverter;

namespace {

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
    korvanta::fuzz::quietQt();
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
        const std::size_t tokenAt = (data[0] & 0x40) ? input.pieces.size() / 2 : SIZE_MAX;
        for (std::size_t i = 0; i < input.pieces.size(); ++i) {
            if (i == tokenAt && !(data[0] & 0x80)) {
                contract.updateSecurityToken(fixedToken());
                converter.cutFramesAwaitingToken();
                QThreadPool::globalInstance()->waitForDone();
            }
            const auto& piece = input.pieces[i];
            converter.produce(QByteArray(reinterpret_cast<const char*>(piece.data()),
                                         static_cast<int>(piece.size())));
            KORVANTA_FUZZ_CHECK(converter.bytesAwaitingToken() <=
                                std::size_t(RawDataToCloudConverter::MAX_SLACK_BYTES));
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
