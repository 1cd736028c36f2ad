// tavrix_sim_camera: a loopback RTSP camera for the client's video tests and
// for trying the camera window by hand. Serves a live H.264 test picture at
// rtsp://ADDRESS:PORT/PATH, with basic authentication when a user is given,
// prints "listening on <url>" and one "client connected" line per
// connection, and ends with exit code 0 on SIGINT, SIGTERM or after --life
// seconds or when the process that started it ends; 2 for a refused command
// line, 1 when it cannot serve.
#include "CameraOptions.h"

#include <glib-unix.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

namespace {

using korvanta::sim_camera::CameraOptions;

constexpr const char* VIEWER_ROLE = "viewer";

gboolean quitLoop(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

void reportClient(GstRTSPServer*, GstRTSPClient*, gpointer)
{
    std::printf("client connected\n");
    std::fflush(stdout);
}

// Only the one user may describe and play the stream; anyone else is asked
// for credentials (401).
void requireUser(GstRTSPServer* server, GstRTSPMediaFactory* factory, const CameraOptions& options)
{
    GstRTSPAuth* auth = gst_rtsp_auth_new();
    GstRTSPToken* token =
        gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, VIEWER_ROLE, nullptr);
    gchar* basic = gst_rtsp_auth_make_basic(options.user.c_str(), options.password.c_str());
    gst_rtsp_auth_add_basic(auth, basic, token);
    g_free(basic);
    gst_rtsp_token_unref(token);
    gst_rtsp_server_set_auth(server, auth);
    g_object_unref(auth);
    gst_rtsp_media_factory_add_role(factory, VIEWER_ROLE, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS,
                                    G_TYPE_BOOLEAN, TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
                                    G_TYPE_BOOLEAN, TRUE, nullptr);
}

} // namespace

int main(int argc, char* argv[])
{
    CameraOptions options;
    std::string error;
    if (!korvanta::sim_camera::parseCameraOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "tavrix_sim_camera: %s\n", error.c_str());
        return 2;
    }
    // A test that dies leaves no camera behind, holding its port and the
    // test runner's output pipe.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    gst_init(nullptr, nullptr);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GstRTSPServer* server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, options.address.c_str());
    gst_rtsp_server_set_service(server, std::to_string(options.port).c_str());

    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory,
                                      korvanta::sim_camera::launchDescription(options).c_str());
    if (!options.user.empty()) {
        requireUser(server, factory, options);
    }
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
    gst_rtsp_mount_points_add_factory(mounts, options.path.c_str(), factory);
    g_object_unref(mounts);
    g_signal_connect(server, "client-connected", G_CALLBACK(reportClient), nullptr);

    GError* attachError = nullptr;
    GSource* source = gst_rtsp_server_create_source(server, nullptr, &attachError);
    if (!source) {
        std::fprintf(stderr, "tavrix_sim_camera: cannot listen on %s:%d: %s\n",
                     options.address.c_str(), options.port,
                     attachError ? attachError->message : "unknown error");
        g_clear_error(&attachError);
        g_object_unref(server);
        g_main_loop_unref(loop);
        return 1;
    }
    g_source_attach(source, nullptr);

    g_unix_signal_add(SIGINT, quitLoop, loop);
    g_unix_signal_add(SIGTERM, quitLoop, loop);
    if (options.lifeSeconds > 0) {
        g_timeout_add_seconds(static_cast<guint>(options.lifeSeconds), quitLoop, loop);
    }

    const int port = gst_rtsp_server_get_bound_port(server);
    std::printf("listening on %s\n", korvanta::sim_camera::streamUrl(options, port).c_str());
    std::fflush(stdout);

    g_main_loop_run(loop);

    g_source_destroy(source);
    g_source_unref(source);
    g_object_unref(server);
    g_main_loop_unref(loop);
    return 0;
}
