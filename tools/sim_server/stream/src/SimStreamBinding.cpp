/*
 * Connects the simulator's server and HTTP security to the data stream through callbacks. They
 * cover starting and stopping, the capturing state and the encryption mode. The callbacks hold
 * references, so the bound objects must outlive their use.
 */
#include "sim_stream/SimStreamBinding.h"

#include "sim_stream/FrameEncoder.h"

#include <sim_server/SimHttpSecurity.h>
#include <sim_server/SimServer.h>

#include <iostream>
#include <optional>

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
            // Ports are passed on only after a successful start, when the listeners have their
            // real numbers.
            server.setDataPorts(stream.configurePort(), stream.monitorPort());
        },
        [&stream] { stream.stop(); });
}

void sendWhileCapturing(korvanta::tavrix::sim::SimServer& server, SimStreamService& stream)
{
    stream.setCapturing([&server] {
        bool capturing = true;
        // The callback writes to a local variable, so the answer relies on update() running it
        // before returning.
        server.update([&capturing](korvanta::tavrix::sim::SimState& state) {
            capturing = state.serverState.is_capturing();
        });
        return capturing;
    });
}

void encryptWhileSecured(korvanta::tavrix::sim::SimHttpSecurity& http, SimStreamService& stream)
{
    // The token is read once and copied into the callbacks; later mode changes switch this same
    // token on or off.
    const SimToken token = tokenFromHex(http.token());
    const auto apply = [&stream, token](bool encrypted) {
        stream.setToken(encrypted ? std::optional<SimToken>(token) : std::nullopt);
    };
    // Sets the current mode at once, as the listener is for later changes.
    apply(http.streamEncrypted());
    http.setStreamModeListener([apply](bool encrypted) {
        apply(encrypted);
        std::cout << "data stream " << (encrypted ? "encrypted" : "plain") << std::endl;
    });
}

} // namespace tavrix_sim
