#!/usr/bin/env bash
# Installs the Debian packages Velmora needs, then configures and builds everything twice: into ./build, and
# with AddressSanitizer and UndefinedBehaviorSanitizer into ./build-asan. Arguments go to both configurations.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
    libqt6svg6-dev qt6-qpa-plugins qml6-module-qttest qml6-module-qtquick qml6-module-qtqml-workerscript
    qml6-module-qtquick-window qml6-module-qtquick-layouts qml6-module-qtquick-controls
    qml6-module-qtquick-templates qml6-module-qtcore
    zlib1g-dev libgl-dev tzdata openssl python3
    libxml2-utils
    python3-jsonschema
    clang libclang-rt-14-dev
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
if [ "${VELMORA_SKIP_APT:-0}" != "1" ]; then
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${packages[@]}" >/dev/null
fi

# Optional GraphQL validator for the query-document test, which is skipped without it.
command -v npm >/dev/null && timeout 300 npm install --prefix build/tools --no-save --no-package-lock --no-audit --no-fund graphql@16 >/dev/null 2>&1 || echo "graphql validator not installed: the query-document test will be skipped"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build -j"$(nproc)"
# No benchmarks there: they measure nothing useful under the sanitizers.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_ENABLE_ASAN=ON -DVELMORA_BUILD_BENCHMARKS=OFF "$@"
cmake --build build-asan -j"$(nproc)"
