#include "sim_stream/SimStreamBinding.h"

#include <sim_server/SimServer.h>

#include <stdexcept>

namespace tavrix_sim {

void bindStreamToServer(korvanta::tavrix::sim::SimServer& server, SimStreamService& stream)
{
    server.setLifecycleHooks(
        [&server, &stream] {
            QString error;
            if (!stream.start(&error)) {
                throw std::runtime_error("data stream cannot listen: " + error.toStdString());
            }
            server.setDataPorts(stream.configurePort(), stream.monitorPort());
        },
        [&stream] { stream.stop(); });
}

void sendWhileCapturing(korvanta::tavrix::sim::SimServer& server, SimStreamService& stream)
{
    stream.setCapturing([&server] {
        bool capturing = true;
        server.update([&capturing](korvanta::tavrix::sim::SimState& state) {
            capturing = state.serverState.is_capturing();
        });
        return capturing;
    });
}

} // namespace tavrix_sim
