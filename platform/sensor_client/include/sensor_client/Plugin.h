#pragma once

#include <string>

namespace korvanta {

/// Root of every object a plug-in library exports. Both getters answer
/// "Unknown" until a plug-in says what it is.
class Plugin
{
public:
    virtual ~Plugin();
    virtual std::string type() const;
    virtual std::string name() const;
};

} // namespace korvanta
