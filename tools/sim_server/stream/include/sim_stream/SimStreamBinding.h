#pragma once

#include "sim_stream/SimStreamService.h"

namespace korvanta {
namespace tavrix {
namespace sim {
class SimHttpSecurity;
class SimServer;
} // namespace sim
} // namespace tavrix
} // namespace korvanta

namespace tavrix_sim {

// Runs the data stream together with the simulated command server: after
// every start of the server (restarts included) the stream listens on its
// ports, the same ones each time, and the server state reports them; before
// every stop the stream's listeners and connections close. stream must
// outlive server's last stop. Throws std::runtime_error from the server's
// start when a stream port cannot be taken.
void bindStreamToServer(korvanta::tavrix::sim::SimServer& server, SimStreamService& stream);

// The stream sends only while the server state says it captures: after live
// is stopped or a playback stopped it goes quiet, as a server that processes
// nothing sends nothing, and it resumes with the next start. server must
// outlive the stream's sending.
void sendWhileCapturing(korvanta::tavrix::sim::SimServer& server, SimStreamService& stream);

// The stream is encrypted with the security endpoint's token while the
// endpoint is secured with "secureTcp" on, and plain otherwise; a command
// that switches either switches the stream at once. stream must outlive the
// endpoint's last request.
void encryptWhileSecured(korvanta::tavrix::sim::SimHttpSecurity& http, SimStreamService& stream);

} // namespace tavrix_sim
