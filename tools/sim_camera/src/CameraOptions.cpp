#include "CameraOptions.h"

#include <gio/gio.h>
#include <glib.h>

#include <cstdio>
#include <memory>

namespace korvanta::sim_camera {

namespace {

template <class T, void (*Free)(T*)>
struct GFree
{
    void operator()(T* p) const { Free(p); }
};

void freeString(gchar* text) { g_free(text); }
void freeContext(GOptionContext* context) { g_option_context_free(context); }

using OwnedText = std::unique_ptr<gchar, GFree<gchar, freeString>>;

bool isLoopback(const std::string& address)
{
    GInetAddress* parsed = g_inet_address_new_from_string(address.c_str());
    if (!parsed) {
        return false;
    }
    const bool loopback = g_inet_address_get_is_loopback(parsed);
    g_object_unref(parsed);
    return loopback;
}

} // namespace

bool parseCameraOptions(int argc, char* argv[], CameraOptions& options, std::string& error)
{
    gchar* address = nullptr;
    gchar* path = nullptr;
    gchar* user = nullptr;
    gchar* password = nullptr;
    gchar* pattern = nullptr;
    gchar* size = nullptr;
    int port = options.port;
    int fps = options.fps;
    int life = options.lifeSeconds;
    GOptionEntry entries[] = {
        {"address", 0, 0, G_OPTION_ARG_STRING, &address, "Loopback address to listen on",
         "127.0.0.1"},
        {"port", 0, 0, G_OPTION_ARG_INT, &port, "Port, 0 for a free one (printed)", "0"},
        {"path", 0, 0, G_OPTION_ARG_STRING, &path, "Path of the stream", "ptz"},
        {"user", 0, 0, G_OPTION_ARG_STRING, &user, "User of basic authentication", "NAME"},
        {"password", 0, 0, G_OPTION_ARG_STRING, &password, "Password of that user", "TEXT"},
        {"pattern", 0, 0, G_OPTION_ARG_STRING, &pattern, "Picture: bars (moving) or red", "bars"},
        {"size", 0, 0, G_OPTION_ARG_STRING, &size, "Picture size", "640x360"},
        {"fps", 0, 0, G_OPTION_ARG_INT, &fps, "Frames per second", "25"},
        {"life", 0, 0, G_OPTION_ARG_INT, &life, "Stop by itself after this many seconds",
         "SECONDS"},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
    };
    std::unique_ptr<GOptionContext, GFree<GOptionContext, freeContext>> context(
        g_option_context_new("- a loopback RTSP camera for tests"));
    g_option_context_add_main_entries(context.get(), entries, nullptr);
    GError* parseError = nullptr;
    const bool parsed = g_option_context_parse(context.get(), &argc, &argv, &parseError);
    const OwnedText a(address), pa(path), u(user), pw(password), pt(pattern), s(size);
    if (!parsed) {
        error = parseError->message;
        g_error_free(parseError);
        return false;
    }
    if (argc > 1) {
        error = std::string("unexpected argument ") + argv[1];
        return false;
    }
    if (address) {
        options.address = address;
    }
    if (!isLoopback(options.address)) {
        error = "--address must be a loopback address, not \"" + options.address + "\"";
        return false;
    }
    if (port < 0 || port > 65535) {
        error = "--port must be 0 to 65535";
        return false;
    }
    options.port = port;
    if (path) {
        options.path = path[0] == '/' ? std::string(path) : "/" + std::string(path);
    }
    if (options.path.size() < 2) {
        error = "--path must not be empty";
        return false;
    }
    if (user) {
        options.user = user;
    }
    if (password) {
        options.password = password;
    }
    if (options.user.empty() && !options.password.empty()) {
        error = "--password needs --user";
        return false;
    }
    if (pattern) {
        const std::string name(pattern);
        if (name == "bars") {
            options.pattern = Pattern::Bars;
        } else if (name == "red") {
            options.pattern = Pattern::Red;
        } else {
            error = "--pattern must be \"bars\" or \"red\"";
            return false;
        }
    }
    if (size) {
        int width = 0;
        int height = 0;
        char rest = 0;
        if (std::sscanf(size, "%dx%d%c", &width, &height, &rest) != 2 || width < 16 ||
            height < 16 || width > 4096 || height > 4096) {
            error = "--size must be WIDTHxHEIGHT, each 16 to 4096";
            return false;
        }
        options.width = width;
        options.height = height;
    }
    if (fps < 1 || fps > 120) {
        error = "--fps must be 1 to 120";
        return false;
    }
    options.fps = fps;
    if (life < 0) {
        error = "--life must not be negative";
        return false;
    }
    options.lifeSeconds = life;
    return true;
}

std::string launchDescription(const CameraOptions& options)
{
    const std::string source = options.pattern == Pattern::Red
                                   ? "videotestsrc is-live=true pattern=red"
                                   : "videotestsrc is-live=true pattern=smpte horizontal-speed=4";
    const std::string fps = std::to_string(options.fps);
    // A key frame every second, so that a client joining late decodes soon.
    return "( " + source + " ! video/x-raw,width=" + std::to_string(options.width) +
           ",height=" + std::to_string(options.height) + ",framerate=" + fps +
           "/1 ! videoconvert ! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=" +
           fps + " ! rtph264pay name=pay0 pt=96 config-interval=1 )";
}

std::string streamUrl(const CameraOptions& options, int port)
{
    const bool v6 = options.address.find(':') != std::string::npos;
    const std::string host = v6 ? "[" + options.address + "]" : options.address;
    return "rtsp://" + host + ":" + std::to_string(port) + options.path;
}

} // namespace korvanta::sim_camera
