pragma Singleton
import QtQuick 2.15

// Keeps at most one camera video window per camera address. A closed window
// is destroyed, with its video and camera control.
QtObject {
    id: host

    // Camera address -> its open window, or null once the window has closed.
    property var cameraViews: ({})
    // Camera address -> the number of its latest window request. Windows are
    // made asynchronously: a request made while an earlier one of the same
    // address is still being made supersedes it, so two quick clicks never
    // leave two windows of one camera.
    property var latestRequests: ({})
    // Camera address -> its latest credentials, [user, password]: a window
    // opened before the camera list came has none, and one still being made
    // has those of its request.
    property var credentials: ({})

    // Opens the window of ip from the QML file cameraPath, replacing an open
    // window of the same address. The window is created asynchronously as a
    // child of the server context and shown when it is ready. The password is
    // handed to the window only: it never reaches the log.
    function createCameraView(context, name, ip, user, password, x, y, w, h, cameraPath, confirmButton) {
        console.info("createCameraView", ip, user)
        closeCameraStreamWindow(ip)
        var requests = latestRequests
        var request = (requests[ip] || 0) + 1
        requests[ip] = request
        latestRequests = requests
        credentials[ip] = [user, password]

        var component = Qt.createComponent(cameraPath, Component.Asynchronous)
        var finishCreation = function() {
            if (component.status === Component.Error) {
                console.warn("createCameraView: cannot load", cameraPath, component.errorString())
                return
            }
            if (component.status !== Component.Ready) {
                return
            }
            var incubator = component.incubateObject(context, {
                "tavrixContext": context,
                "cameraName": name,
                "cameraIP": ip,
                "cameraUserName": user,
                "cameraPassword": password,
                "posX": x,
                "posY": y,
                "rectWidth": w,
                "rectHeight": h,
                "bConfirmButtonRequired": confirmButton
            })
            var register = function(window) {
                if (latestRequests[ip] !== request) {
                    window.destroy()
                    return
                }
                var known = credentials[ip]
                if (known) {
                    window.setCredentials(known[0], known[1])
                }
                var views = cameraViews
                views[ip] = window
                cameraViews = views
                window.windowIpClosing.connect(function(closingIp) {
                    host.windowClosed(closingIp, window)
                })
                window.show()
            }
            if (incubator.status !== Component.Ready) {
                incubator.onStatusChanged = function(status) {
                    if (status === Component.Ready) {
                        register(incubator.object)
                    } else if (status === Component.Error) {
                        console.warn("createCameraView: cannot create the window of", ip)
                    }
                }
            } else {
                register(incubator.object)
            }
        }
        if (component.status === Component.Loading) {
            component.statusChanged.connect(finishCreation)
        } else {
            finishCreation()
        }
    }

    // The window of ip, open or being made, plays with these from now on.
    function updateCredentials(ip, user, password) {
        credentials[ip] = [user, password]
        var window = cameraViews[ip]
        if (window) {
            window.setCredentials(user, password)
        }
    }

    // The credentials that a camera list holds for ip (undefined: the list
    // holds none), for its window open or being made; those the list leaves
    // out stay as they are.
    function takeListedCredentials(ip, user, password) {
        var known = credentials[ip]
        if (!known) {
            return
        }
        updateCredentials(ip, user !== undefined ? user : known[0],
                          password !== undefined ? password : known[1])
    }

    function getCameraWindowsList() {
        return cameraViews
    }

    function onCameraClosing(ip) {
        var views = cameraViews
        views[ip] = null
        cameraViews = views
    }

    // A window of ours closed: its slot is cleared unless a newer window has
    // taken it, and the window goes once its closing is done.
    function windowClosed(ip, window) {
        if (cameraViews[ip] === window) {
            onCameraClosing(ip)
        }
        window.destroy()
    }

    // A window of ip that is still being made is not to show.
    function cancelRequests(ip) {
        var requests = latestRequests
        requests[ip] = (requests[ip] || 0) + 1
        latestRequests = requests
    }

    // The window of the camera being calibrated, with the confirmation: the
    // operator's own window of the camera when one is open, else a new one.
    function startCalibrationView(context, name, ip, user, password, x, y, w, h, cameraPath) {
        var window = cameraViews[ip]
        if (window) {
            window.setCalibrationMode(true)
            return
        }
        createCameraView(context, name, ip, user, password, x, y, w, h, cameraPath, true)
    }

    // Ends the calibration's use of the window of ip: a window opened for it
    // closes, the operator's own stays open without the confirmation.
    function endCalibrationView(ip) {
        var window = cameraViews[ip]
        if (window && !window.openedForCalibration) {
            window.setCalibrationMode(false)
            return
        }
        closeCameraStreamWindow(ip)
    }

    function isCameraWindowOpen(ip) {
        return cameraViews[ip] !== undefined && cameraViews[ip] !== null
    }

    function closeAll() {
        for (var pending in latestRequests) {
            cancelRequests(pending)
        }
        var views = cameraViews
        for (var ip in views) {
            var window = views[ip]
            views[ip] = null
            if (window) {
                window.close()
            }
        }
        cameraViews = views
    }

    function closeCameraStreamWindow(ip) {
        cancelRequests(ip)
        var window = cameraViews[ip]
        if (window) {
            var views = cameraViews
            views[ip] = null
            cameraViews = views
            window.close()
        }
    }

    function notifyConfigurationModeChanged(on) {
        for (var ip in cameraViews) {
            if (cameraViews[ip]) {
                cameraViews[ip].notifyConfigurationModeChanged(on)
            }
        }
    }
}
