#include "video/FfmpegSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

#include <mutex>

namespace korvanta::video {

namespace {

// How long a closing stream may take to say goodbye (RTSP's TEARDOWN).
constexpr std::chrono::milliseconds FFMPEG_CLOSE_LIMIT{500};
// Pause before reading again when the demuxer has nothing yet.
constexpr int FFMPEG_RETRY_US = 10000;

void initialiseFfmpegOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        avformat_network_init();
        // FFmpeg would print a line for every failed attempt; the capture run
        // reports what failed itself.
        av_log_set_level(AV_LOG_QUIET);
    });
}

std::string ffmpegErrorText(int error)
{
    if (error == AVERROR_EOF) {
        return "The camera ended the stream";
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

} // namespace

void FfmpegSource::Deleters::operator()(AVFormatContext* context) const
{
    avformat_close_input(&context);
}

void FfmpegSource::Deleters::operator()(AVCodecContext* context) const
{
    avcodec_free_context(&context);
}

void FfmpegSource::Deleters::operator()(AVPacket* packet) const { av_packet_free(&packet); }

void FfmpegSource::Deleters::operator()(AVFrame* frame) const { av_frame_free(&frame); }

void FfmpegSource::Deleters::operator()(SwsContext* context) const { sws_freeContext(context); }

FfmpegSource::FfmpegSource() { initialiseFfmpegOnce(); }

FfmpegSource::~FfmpegSource() { close(); }

int FfmpegSource::interruptCallback(void* self)
{
    const auto* source = static_cast<const FfmpegSource*>(self);
    return source->interrupted_.load() || Clock::now() >= source->deadline_ ? 1 : 0;
}

SourceResult FfmpegSource::outcome(int error)
{
    if (interrupted_.load()) {
        return SourceResult::Interrupted;
    }
    // FFmpeg reports a wait that its interrupt callback ended as one error or
    // another, depending on where it waited.
    if (Clock::now() >= deadline_) {
        return SourceResult::TimedOut;
    }
    return fail(ffmpegErrorText(error));
}

SourceResult FfmpegSource::fail(std::string reason)
{
    failure_ = std::move(reason);
    return SourceResult::Failed;
}

SourceResult FfmpegSource::open(const std::string& url, std::chrono::milliseconds limit)
{
    close();
    failure_.clear();
    if (interrupted_.load()) {
        return SourceResult::Interrupted;
    }
    deadline_ = Clock::now() + limit;

    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        return fail("Out of memory");
    }
    context->interrupt_callback.callback = &FfmpegSource::interruptCallback;
    context->interrupt_callback.opaque = this;
    AVDictionary* options = nullptr;
    // TCP: one connection that a firewall lets through, and that tells at
    // once when the camera goes away.
    av_dict_set(&options, "rtsp_transport", "tcp", 0);
    int error = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (error < 0) {
        // avformat_open_input has freed the context.
        return outcome(error);
    }
    format_.reset(context);

    SourceResult result = SourceResult::Ok;
    const AVCodec* codec = nullptr;
    if ((error = avformat_find_stream_info(format_.get(), nullptr)) < 0) {
        result = outcome(error);
    } else if ((stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec,
                                              0)) < 0 ||
               !codec) {
        result = fail("The stream holds no video that can be decoded");
    } else {
        decoder_.reset(avcodec_alloc_context3(codec));
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        if (!decoder_ || !packet_ || !frame_) {
            result = fail("Out of memory");
        } else if ((error = avcodec_parameters_to_context(
                        decoder_.get(), format_->streams[stream_]->codecpar)) < 0 ||
                   (error = avcodec_open2(decoder_.get(), codec, nullptr)) < 0) {
            result = fail(ffmpegErrorText(error));
        }
    }
    if (result != SourceResult::Ok) {
        close();
    }
    return result;
}

SourceResult FfmpegSource::grab(std::chrono::milliseconds limit)
{
    frameReady_ = false;
    if (!format_) {
        return fail("The stream is not open");
    }
    deadline_ = Clock::now() + limit;
    for (;;) {
        if (interrupted_.load()) {
            return SourceResult::Interrupted;
        }
        // Packets that never make a frame (no key frame yet, other streams)
        // count against the limit too.
        if (Clock::now() >= deadline_) {
            return SourceResult::TimedOut;
        }
        int error = avcodec_receive_frame(decoder_.get(), frame_.get());
        if (error == 0) {
            frameReady_ = true;
            return SourceResult::Ok;
        }
        if (error == AVERROR_EOF) {
            return fail(ffmpegErrorText(error));
        }
        // Otherwise the decoder wants more, or skipped a damaged frame.
        error = av_read_frame(format_.get(), packet_.get());
        if (error == AVERROR(EAGAIN)) {
            av_usleep(FFMPEG_RETRY_US);
            continue;
        }
        if (error < 0) {
            return outcome(error);
        }
        if (packet_->stream_index == stream_) {
            // A damaged packet is dropped; the decoder picks up again at the
            // next one it can use.
            avcodec_send_packet(decoder_.get(), packet_.get());
        }
        av_packet_unref(packet_.get());
    }
}

QImage FfmpegSource::retrieve()
{
    if (!frameReady_ || frame_->width <= 0 || frame_->height <= 0) {
        return {};
    }
    const int width = frame_->width;
    const int height = frame_->height;
    // Frees the old scaler when the frame's size or format changed.
    scaler_.reset(sws_getCachedContext(scaler_.release(), width, height,
                                       static_cast<AVPixelFormat>(frame_->format), width, height,
                                       AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler_) {
        return {};
    }
    // An image that only this source still holds takes the frame in place
    // (nobody can take a new share of it meanwhile); one that is shared
    // would be copied first.
    QImage* image = nullptr;
    for (QImage& candidate : images_) {
        if (candidate.width() == width && candidate.height() == height && candidate.isDetached()) {
            image = &candidate;
            break;
        }
    }
    if (!image) {
        image = &images_[nextImage_];
        nextImage_ = (nextImage_ + 1) % images_.size();
        *image = QImage(width, height, QImage::Format_RGB888);
        if (image->isNull()) {
            return {};
        }
    }
    // Straight into the image's rows: one pass over the pixels per frame.
    uint8_t* const planes[4] = {image->bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(image->bytesPerLine()), 0, 0, 0};
    sws_scale(scaler_.get(), frame_->data, frame_->linesize, 0, height, planes, strides);
    return *image;
}

void FfmpegSource::close()
{
    frameReady_ = false;
    stream_ = -1;
    images_ = {};
    scaler_.reset();
    frame_.reset();
    packet_.reset();
    decoder_.reset();
    if (format_) {
        deadline_ = Clock::now() + FFMPEG_CLOSE_LIMIT;
        format_.reset();
    }
}

} // namespace korvanta::video
