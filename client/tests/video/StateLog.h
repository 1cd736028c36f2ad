#pragma once

#include "video/QmlVideoOutput.h"

#include <QList>

#include <mutex>
#include <utility>

using States = QList<korvanta::video::QmlVideoOutput::VideoState>;

// The states of an output in the order they were emitted, from whichever
// thread emitted them.
class StateLog
{
public:
    explicit StateLog(korvanta::video::QmlVideoOutput& output)
    {
        QObject::connect(
            &output, &korvanta::video::QmlVideoOutput::stateChanged, &output,
            [this, &output] {
                std::lock_guard<std::mutex> lock(mutex_);
                states_.append(output.state());
            },
            Qt::DirectConnection);
    }

    States take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(states_, {});
    }

private:
    std::mutex mutex_;
    States states_;
};
