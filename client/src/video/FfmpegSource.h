#pragma once

#include "video/FrameSource.h"

#include <QImage>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace korvanta::video {

// A camera's stream read with FFmpeg's own libraries (RTSP over TCP), each
// stream on its own: opens of different sources never wait for one another,
// so a camera that accepts and never answers holds up no other camera.
// Every wait of an open, a grab or a close is bounded by its time limit and
// by interrupt, through FFmpeg's interrupt callback.
class FfmpegSource final : public FrameSource
{
public:
    FfmpegSource();
    ~FfmpegSource() override;

    FfmpegSource(const FfmpegSource&) = delete;
    FfmpegSource& operator=(const FfmpegSource&) = delete;

    SourceResult open(const std::string& url, std::chrono::milliseconds limit) override;
    SourceResult grab(std::chrono::milliseconds limit) override;
    QImage retrieve() override;
    void close() override;
    std::string failure() const override { return failure_; }
    void interrupt() override { interrupted_.store(true); }

private:
    using Clock = std::chrono::steady_clock;

    struct Deleters
    {
        void operator()(AVFormatContext* context) const;
        void operator()(AVCodecContext* context) const;
        void operator()(AVPacket* packet) const;
        void operator()(AVFrame* frame) const;
        void operator()(SwsContext* context) const;
    };

    static int interruptCallback(void* self);
    // What a libav call's negative return means here, failure_ set for
    // Failed.
    SourceResult outcome(int error);
    SourceResult fail(std::string reason);

    std::atomic<bool> interrupted_{false};
    // Only the run's thread, and the interrupt callback on that thread, read
    // and write the deadline.
    Clock::time_point deadline_;
    std::unique_ptr<AVFormatContext, Deleters> format_;
    std::unique_ptr<AVCodecContext, Deleters> decoder_;
    std::unique_ptr<AVPacket, Deleters> packet_;
    std::unique_ptr<AVFrame, Deleters> frame_;
    std::unique_ptr<SwsContext, Deleters> scaler_;
    // The images retrieve handed out last: one that nobody else holds any
    // more takes the next frame, since a fresh image's memory costs more
    // than the conversion into it (14 ms against 0.2 ms a frame of 640 x
    // 360 under the sanitizers).
    std::array<QImage, 3> images_;
    std::size_t nextImage_ = 0;
    int stream_ = -1;
    bool frameReady_ = false;
    std::string failure_;
};

} // namespace korvanta::video
