#pragma once

#include "secure_vault/CommandInterface.h"

#include <string>

namespace korvanta {
namespace json {

// The serving side of a JSON command endpoint: subscribes its handlers on the
// message board under key() and removes them again.
class CommandInterfaceServer : public CommandInterface
{
public:
    std::string group() const override = 0;
    ~CommandInterfaceServer() override = default;

    // The board group of the commands: prefix() followed by group().
    virtual std::string key() const { return prefix() + group(); }
    virtual void subscribeToCommands() = 0;
    virtual void unsubscribe() = 0;
};

} // namespace json
} // namespace korvanta
