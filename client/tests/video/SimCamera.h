#pragma once

#include "ChildProcess.h"
#include "ptz/StreamUrl.h"
#include "video/CaptureRun.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <csignal>

// A tavrix_sim_camera of the test's own (SIM_CAMERA_PROGRAM), started with
// the given arguments and ended with the object; it also ends when the test
// process does, and after --life (the tests' time limit) in any case.
class SimCamera
{
public:
    static constexpr int START_TIMEOUT_MS = 60000; // a sanitizer build among parallel builds

    explicit SimCamera(const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Its leak check (on SIGTERM) passes over what GLib and GStreamer
        // keep of their own until exit.
        environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral(TAVRIX_LSAN_OPTIONS));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(SIM_CAMERA_PROGRAM),
                       QStringList{QStringLiteral("--life"), QStringLiteral("300")} + arguments);
    }

    ~SimCamera()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(10000)) {
                process_.kill();
                process_.waitForFinished(10000);
            }
        }
    }

    SimCamera(const SimCamera&) = delete;
    SimCamera& operator=(const SimCamera&) = delete;

    // Waits for the camera to listen; its stream URL without credentials,
    // empty when it did not come up.
    QUrl waitForUrl()
    {
        const QRegularExpression listening(QStringLiteral("listening on (rtsp://\\S+)"));
        QRegularExpressionMatch match;
        while (!(match = listening.match(QString::fromUtf8(output_))).hasMatch()) {
            if (process_.state() == QProcess::NotRunning ||
                !process_.waitForReadyRead(START_TIMEOUT_MS)) {
                return {};
            }
            output_ += process_.readAllStandardOutput();
        }
        return QUrl(match.captured(1));
    }

    // The connections the camera has accepted so far. For waits that run the
    // event loop, which reads the camera's output.
    int clients()
    {
        output_ += process_.readAllStandardOutput();
        return output_.count("client connected\n");
    }

    // Stops the camera where it is (SIGSTOP): its connections stay open and
    // silent, as a stalled camera's do; true resumes it.
    void freeze(bool frozen)
    {
        ::kill(static_cast<pid_t>(process_.processId()), frozen ? SIGSTOP : SIGCONT);
    }

private:
    ChildProcess process_;
    QByteArray output_;
};

// url with user and password put into it as the client builds camera
// addresses (percent-encoded).
inline QString withCredentials(const QUrl& url, const QString& user, const QString& password)
{
    return camera_data_model::composeStreamUrl(url.host(), url.toString(), user, password);
}

// Limits no test outlasts: an open or a read that waits, waits for good. For
// a test of what a stream that answers does: a loaded machine's camera and
// decoder may take longer than the client's own limits to open a stream or
// send a frame, which is not what such a test is about.
inline korvanta::video::CaptureOptions endlessLimits()
{
    korvanta::video::CaptureOptions options;
    options.limits.open = std::chrono::minutes(10);
    options.limits.read = std::chrono::minutes(10);
    return options;
}
