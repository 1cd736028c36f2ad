#pragma once

#include "RecordingRootEntity.h"
#include "server_context/TavrixPointcloudContext.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <memory>

// Reaches the context's flags and handlers that the command client drives.
struct ServerContextTestAccess
{
    static void setRenderPaused(TavrixPointcloudContext& c, bool v) { c.renderPaused_.store(v); }
    static void setStepRequested(TavrixPointcloudContext& c, bool v) { c.stepRequested_.store(v); }
    static bool stepRequested(TavrixPointcloudContext& c) { return c.stepRequested_.load(); }
    static bool renderPaused(TavrixPointcloudContext& c) { return c.renderPaused_.load(); }
    static void datasetDownloadCancelled(TavrixPointcloudContext& c, bool cancelled,
                                         const QString& file)
    {
        c.onDatasetDownloadCancelled(cancelled, file);
    }
};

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
// recording scene root, completed as the QML engine completes them.
struct ContextInWindow
{
    QQuickWindow window;
    QQuickItem* holder = nullptr;
    RecordingRootEntity* root = nullptr;
    TavrixPointcloudContext* context = nullptr;

    explicit ContextInWindow(bool withRoot = true)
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
