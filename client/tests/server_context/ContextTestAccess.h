#pragma once

#include "RecordingRootEntity.h"
#include "ServerContextTestAccess.h"
#include "server_context/TavrixPointcloudContext.h"

#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickWindow>

#include <chrono>
#include <memory>

// A settable steady clock.
struct FakeClock
{
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    void advanceMs(int ms) { now += std::chrono::milliseconds(ms); }
    TavrixPointcloudContext::Clock function()
    {
        return [this] { return now; };
    }
};

// A window (never shown) holding an item, the server context inside it and a
// recording scene root, completed as the QML engine completes them. A window
// made for a render control tells each frame it is asked for by the control's
// renderRequested.
struct ContextInWindow
{
    QQuickWindow window;
    QQuickItem* holder = nullptr;
    RecordingRootEntity* root = nullptr;
    TavrixPointcloudContext* context = nullptr;

    explicit ContextInWindow(bool withRoot = true, QQuickRenderControl* control = nullptr)
        : window(control)
    {
        holder = new QQuickItem();
        static_cast<QObject*>(holder)->setParent(&window);
        holder->setParentItem(window.contentItem());
        if (withRoot) {
            root = new RecordingRootEntity();
            static_cast<QObject*>(root)->setParent(&window);
        }
        context = new TavrixPointcloudContext();
        static_cast<QObject*>(context)->setParent(holder);
        context->setParentItem(holder);
        static_cast<QQmlParserStatus*>(context)->classBegin();
        static_cast<QQmlParserStatus*>(context)->componentComplete();
    }

    ~ContextInWindow() { delete context; }
};
