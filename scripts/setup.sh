#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Non-interactive and idempotent: packages already present are left as they are.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi

export DEBIAN_FRONTEND=noninteractive

PACKAGES=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config git clang-format lld
    # libraries
    libboost-dev libboost-program-options-dev libboost-log-dev libboost-thread-dev
    libboost-date-time-dev libboost-filesystem-dev libboost-graph-dev
    libssl-dev zlib1g-dev libeigen3-dev libhttp-parser-dev
    libopencv-dev libprotobuf-dev protobuf-compiler libgrpc++-dev protobuf-compiler-grpc
    libflatbuffers-dev flatbuffers-compiler
    qtbase5-dev qtdeclarative5-dev qtdeclarative5-dev-tools qt3d5-dev qtquickcontrols2-5-dev
    libqt5svg5-dev qtbase5-private-dev qtdeclarative5-private-dev
    # the camera windows' RTSP video (FFmpeg's libraries)
    libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev libspdlog-dev
    # fuzzing (scripts/fuzz.sh): clang with libFuzzer
    clang libclang-rt-14-dev
    # private network namespaces of the lidar plug-in's socket tests
    iproute2 util-linux
    # QML modules and resources needed at run time
    qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-controls
    qml-module-qtquick-controls2 qml-module-qtquick-templates2 qml-module-qtquick-layouts
    qml-module-qtquick-dialogs qml-module-qtquick-privatewidgets qml-module-qtquick-shapes
    qml-module-qtquick-scene3d qml-module-qt3d qml-module-qtqml-models2 qml-module-qttest
    qml-module-qt-labs-folderlistmodel qml-module-qt-labs-settings qml-module-qtgraphicaleffects
    libqt5svg5 qt3d-defaultgeometryloader-plugin fonts-dejavu-core fonts-liberation
    # the loopback RTSP camera of the video tests: its server library, and the
    # test source, H.264 encoder and payloader it serves
    libgstrtspserver-1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    gstreamer1.0-plugins-ugly
    # headless display for GUI tests
    xvfb xauth libgl1-mesa-dri mesa-utils libx11-dev libxext-dev libxtst6
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#PACKAGES[@]} packages already installed"
    exit 0
fi

echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
$SUDO apt-get update -o DPkg::Lock::Timeout=600
$SUDO apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
