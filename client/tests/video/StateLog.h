#pragma once

#include "video/QmlVideoOutput.h"

#include <QList>
#include <QtTest>

#include <memory>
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
        // The entries are shared with the connection: a change emitted by the
        // capture thread while the output goes may come after the log went.
        QObject::connect(
            &output, &korvanta::video::QmlVideoOutput::stateChanged, &output,
            [entries = entries_, &output] {
                std::lock_guard<std::mutex> lock(entries->mutex);
                entries->states.append(output.state());
            },
            Qt::DirectConnection);
    }

    States take()
    {
        std::lock_guard<std::mutex> lock(entries_->mutex);
        return std::exchange(entries_->states, {});
    }

    // As take, once at least `count` states are logged or the limit passed:
    // an output stores its new state before it emits the change, so a test
    // that saw the state can be ahead of the entry.
    States take(int count, int limitMs = 20000)
    {
        // The caller compares what was taken: a limit passed shows there.
        (void)QTest::qWaitFor(
            [this, count] {
                std::lock_guard<std::mutex> lock(entries_->mutex);
                return entries_->states.size() >= count;
            },
            limitMs);
        return take();
    }

private:
    struct Entries
    {
        std::mutex mutex;
        States states;
    };
    std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
};
