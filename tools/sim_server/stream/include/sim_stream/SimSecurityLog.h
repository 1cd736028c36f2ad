#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvanta {
namespace tavrix {
namespace sim {
class SimHttpSecurity;
} // namespace sim
} // namespace tavrix
} // namespace korvanta

namespace tavrix_sim {

// What the security endpoint received and holds, as lines for the program's
// request log, so that a test driving the client sees the server's side:
// - "http " and the Q-Auth text of every request (several commands stay
//   apart by their tab), then " by " and the accepted user or "-";
// - whenever it changed since the last call: "http accounts" with
//   " name:type" per account (":disabled", ":expired" appended), "http
//   settings secureTcp=B expiryEnabled=B expiry=N", "http secured B" and
//   "http stream encrypted" or "http stream plain".
// No password is ever written, nor the encrypted fields of "SetCredentials"
// and "EditGlobalSettings" (keyed by the sender's password): "***" stands
// for each.
//
// Threads: one caller at a time; the endpoint may serve meanwhile.
class SimSecurityLog
{
public:
    explicit SimSecurityLog(const korvanta::tavrix::sim::SimHttpSecurity& http);

    std::vector<std::string> newLines();

private:
    const korvanta::tavrix::sim::SimHttpSecurity& http_;
    std::uint64_t logged_ = 0; // the number of the last request written
    std::vector<std::string> state_;
};

} // namespace tavrix_sim
