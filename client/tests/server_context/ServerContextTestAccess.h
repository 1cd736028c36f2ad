#pragma once

#include "server_context/TavrixPointcloudContext.h"

#include <QString>

// Reaches the context's flags and handlers that the command client drives.
struct ServerContextTestAccess
{
    static void setRenderPaused(TavrixPointcloudContext& c, bool v) { c.renderPaused_.store(v); }
    static void setStepRequested(TavrixPointcloudContext& c, bool v) { c.stepRequested_.store(v); }
    static bool stepRequested(TavrixPointcloudContext& c) { return c.stepRequested_.load(); }
    static bool renderPaused(TavrixPointcloudContext& c) { return c.renderPaused_.load(); }
    // The server's running state as its last report gave it.
    static void setCapturing(TavrixPointcloudContext& c, bool v) { c.isCapturing_.store(v); }
    static void datasetDownloadCancelled(TavrixPointcloudContext& c, bool cancelled,
                                         const QString& file)
    {
        c.onDatasetDownloadCancelled(cancelled, file);
    }
};
