#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <logging_manager/Logger.h>

namespace korvanta {
namespace client {

/// Finds the sensors a plug-in can reach.
class Discovery
{
public:
    using Properties = std::map<std::string, std::string>;
    /// Found sensors by a key of the driver's choice (a MAC address, say).
    using Results = std::map<std::string, Properties>;
    using Options = std::map<std::string, std::string>;
    using FoundCallback = std::function<void(const Properties&)>;

    Discovery(std::uint64_t durationMs, Options options);
    virtual ~Discovery();

    virtual void setLogger(const Logger& logger) = 0;
    virtual const Logger& getLogger() const = 0;
    /// Blocks until the discovery ends; empty when it could not run.
    virtual std::optional<Results> discover() = 0;
    /// Ends a running discovery early; may be called from another thread.
    virtual void stopClients() = 0;
    virtual bool isReady() = 0;

    /// Called for every sensor reply; set it before `discover`.
    void setFoundCallback(FoundCallback callback) { foundCallback_ = std::move(callback); }

protected:
    std::uint64_t durationMs_;
    Options options_;
    FoundCallback foundCallback_;
};

} // namespace client
} // namespace korvanta
