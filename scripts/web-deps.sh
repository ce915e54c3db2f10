#!/usr/bin/env bash
# Builds the C and C++ libraries of the browser build with emscripten from Debian's source
# packages, each with only what the app uses, into a prefix per package and version below the
# cache folder. A later run reuses every prefix that is there; a prefix is moved into place only
# once its build and install have finished. At the end the prefixes are listed in
# $cache/prefixes.cmake, which the web preset reads.
# Usage: scripts/web-deps.sh [PACKAGE...]   (default: all of them)
# MUSEUM_WEB_DEPS: the cache folder (default ~/.cache/museum-ar/web-deps)
# MUSEUM_WEB_JOBS: parallel jobs of each build (default: the number of cores)
set -euo pipefail
shopt -s inherit_errexit

cache=${MUSEUM_WEB_DEPS:-$HOME/.cache/museum-ar/web-deps}
jobs=${MUSEUM_WEB_JOBS:-$(nproc 2>/dev/null || echo 2)}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# Every library shares the app's memory with its worker threads, so all of it is built with
# atomics; OpenCV adds the 128-bit SIMD of its own intrinsics.
cflags="-O2 -pthread"
# CMake builds take their optimisation from the Release type: the flags of its configure checks
# then have none, and their test programs link without a WebAssembly optimiser pass each.
cmake_cflags="-pthread"
all=(zlib libpng1.6 libjpeg-turbo libogg libvorbis freetype pcre2 icu openssl ffmpeg opencv)
mkdir -p "$cache/src" "$cache/logs" "$cache/locks" "$cache/bin"
# Configure checks run their test programs under node. A node with fetch() makes emscripten's
# loader fetch the .wasm file by URL, which fails on a file path: node runs without it here.
cat >"$cache/bin/node" <<'WRAP'
#!/bin/sh
exec /usr/bin/node --no-experimental-fetch "$@"
WRAP
chmod +x "$cache/bin/node"
export EM_NODE_JS=$cache/bin/node
emcmake() { command emcmake "$@" -DCMAKE_CROSSCOMPILING_EMULATOR="$EM_NODE_JS"; }

say() { echo "web-deps: $*" >&2; }

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# apt-get source needs deb-src lines for the suites the machine already uses.
ensure_sources() {
    if apt-get source --print-uris zlib >/dev/null 2>&1; then
        return
    fi
    say "adding deb-src lines for the configured suites"
    local list=/etc/apt/sources.list.d/museum-web-src.sources
    local found=0
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && [ "$f" != "$list" ] || continue
        grep -q '^Types:.*\bdeb\b' "$f" || continue
        found=1
        sed 's/^Types:.*/Types: deb-src/' "$f"
        echo
    done | "${sudo_cmd[@]}" tee "$list" >/dev/null
    if [ "$found" -eq 0 ] && [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${sudo_cmd[@]}" tee "$list" >/dev/null
    fi
    "${sudo_cmd[@]}" apt-get update -q
}

# The package's source versions the configured suites hold, newest first (a mirror may lack
# the newest one's files: the next one is tried then).
versions_of() {
    apt-cache showsrc "$1" 2>/dev/null | sed -n "s/^Version: //p" |
        sort -u | sort -r -V
}

# Unpacks a package's source (with Debian's patches) once; prints its folder.
unpack() {
    local pkg=$1 ver=$2
    local dir=$cache/src/$pkg-${ver#*:}
    if [ ! -f "$dir/.unpacked" ]; then
        rm -rf "$dir"
        mkdir -p "$dir"
        (cd "$dir" && apt-get source -q "$pkg=$ver" >/dev/null 2>&1) || return 1
        touch "$dir/.unpacked"
    fi
    find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# The newest finished prefix of a package, if any.
prefix_of() {
    local ver
    for ver in $(versions_of "$1"); do
        if [ -f "$cache/$1-${ver#*:}/.complete" ]; then
            echo "$cache/$1-${ver#*:}"
            return
        fi
    done
}

build_zlib() {
    local src=$1 out=$2
    cd "$src"
    CFLAGS="$cflags" emconfigure ./configure --static --prefix="$out"
    emmake make -j"$jobs" libz.a
    emmake make install
}

build_libpng1.6() {
    local src=$1 out=$2 zlib
    zlib=$(ensure zlib)
    emcmake cmake -S "$src" -B "$src/web-build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="$cmake_cflags" -DCMAKE_INSTALL_PREFIX="$out" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_INCLUDE_DIR="$zlib/include" -DZLIB_LIBRARY="$zlib/lib/libz.a"
    cmake --build "$src/web-build" -j"$jobs" --target png_static
    cmake --install "$src/web-build" || true
    [ -f "$out/lib/libpng16.a" ] || [ -f "$out/lib/libpng.a" ]
}

build_libjpeg-turbo() {
    local src=$1 out=$2
    emcmake cmake -S "$src" -B "$src/web-build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="$cmake_cflags" -DCMAKE_INSTALL_PREFIX="$out" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
        -DWITH_JAVA=OFF -DCMAKE_INSTALL_LIBDIR=lib
    cmake --build "$src/web-build" -j"$jobs" --target jpeg-static
    mkdir -p "$out/lib" "$out/include"
    cp "$src/web-build/libjpeg.a" "$out/lib/"
    cp "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$src/web-build/jconfig.h" "$out/include/"
}

build_libogg() {
    local src=$1 out=$2
    emcmake cmake -S "$src" -B "$src/web-build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="$cmake_cflags" -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_INSTALL_LIBDIR=lib \
        -DBUILD_SHARED_LIBS=OFF -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
    cmake --build "$src/web-build" -j"$jobs"
    cmake --install "$src/web-build"
}

build_libvorbis() {
    local src=$1 out=$2 ogg
    ogg=$(ensure libogg)
    emcmake cmake -S "$src" -B "$src/web-build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="$cmake_cflags" -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_INSTALL_LIBDIR=lib \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
        -DOGG_INCLUDE_DIR="$ogg/include" -DOGG_LIBRARY="$ogg/lib/libogg.a" \
        -DOGG_INCLUDE_DIRS="$ogg/include" -DOGG_LIBRARIES="$ogg/lib/libogg.a"
    cmake --build "$src/web-build" -j"$jobs"
    cmake --install "$src/web-build"
}

# With zlib (its own copy would clash with the app's zlib at link time).
build_freetype() {
    local src=$1 out=$2 zlib
    zlib=$(ensure zlib)
    emcmake cmake -S "$src" -B "$src/web-build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="$cmake_cflags" -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_INSTALL_LIBDIR=lib \
        -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=ON -DZLIB_INCLUDE_DIR="$zlib/include" \
        -DZLIB_LIBRARY="$zlib/lib/libz.a" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
    cmake --build "$src/web-build" -j"$jobs"
    cmake --install "$src/web-build"
}

build_pcre2() {
    local src=$1 out=$2
    emcmake cmake -S "$src" -B "$src/web-build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="$cmake_cflags" -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_INSTALL_LIBDIR=lib \
        -DBUILD_SHARED_LIBS=OFF -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF \
        -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_JIT=OFF -DPCRE2_BUILD_PCRE2GREP=OFF \
        -DPCRE2_BUILD_TESTS=OFF
    cmake --build "$src/web-build" -j"$jobs"
    cmake --install "$src/web-build"
}

# The app asks ICU only for character properties (numeric value, general category), which the
# common library carries compiled in: its sources are built alone, with the empty data library,
# instead of ICU's cross build with its data tools.
build_icu() {
    local src=$1 out=$2
    local common=$src/source/common obj=$src/web-build
    mkdir -p "$obj" "$out/lib" "$out/include"
    find "$common" -maxdepth 1 -name '*.cpp' -print0 |
        xargs -0 -P "$jobs" -I{} sh -c 'em++ -std=c++17 '"$cflags"' -DU_COMMON_IMPLEMENTATION \
            -DU_STATIC_IMPLEMENTATION -DU_ENABLE_DYLOAD=0 -DU_HAVE_MMAP=0 -I"'"$common"'" \
            -c "$1" -o "'"$obj"'/$(basename "$1" .cpp).o"' _ {}
    em++ -std=c++17 $cflags -DU_STATIC_IMPLEMENTATION -I"$common" \
        -c "$src/source/stubdata/stubdata.cpp" -o "$obj/stubdata.o"
    rm -f "$out/lib/libicuuc.a"
    emar rcs "$out/lib/libicuuc.a" "$obj"/*.o
    emar rcs "$out/lib/libicudata.a" "$obj/stubdata.o"
    cp -r "$common/unicode" "$out/include/"
}

build_openssl() {
    local src=$1 out=$2
    cd "$src"
    CC=emcc AR=emar RANLIB=emranlib ./Configure linux-generic32 no-asm no-shared no-dso \
        no-engine no-tests no-afalgeng no-ui-console no-sock -static \
        --prefix="$out" --libdir=lib $cflags
    emmake make -j"$jobs" build_generated
    emmake make -j"$jobs" libcrypto.a
    mkdir -p "$out/lib" "$out/include"
    cp libcrypto.a "$out/lib/"
    cp -r include/openssl "$out/include/"
}

# Only what the app's videos need: MP4/MOV holding MPEG-4 Visual or H.264 pictures and AAC
# sound, read from files; one decoding thread (the player's own).
build_ffmpeg() {
    local src=$1 out=$2
    cd "$src"
    emconfigure ./configure --prefix="$out" --cc=emcc --cxx=em++ --ar=emar --ranlib=emranlib \
        --nm=llvm-nm-14 --target-os=none --arch=x86_32 --enable-cross-compile \
        --disable-asm --disable-inline-asm --disable-x86asm --disable-runtime-cpudetect \
        --disable-programs --disable-doc --disable-debug --disable-stripping \
        --disable-autodetect --disable-pthreads --disable-w32threads --disable-os2threads \
        --disable-network --disable-everything \
        --disable-avdevice --disable-avfilter --disable-postproc --disable-swresample \
        --enable-avformat --enable-avcodec --enable-swscale \
        --enable-demuxer=mov --enable-decoder=h264,mpeg4,aac \
        --enable-parser=h264,mpeg4video,aac --enable-protocol=file \
        --extra-cflags="$cflags" --extra-ldflags="-pthread"
    emmake make -j"$jobs"
    emmake make install
}

# The tracker's modules; the image codecs and the video back-ends are off (the app decodes its
# pictures itself, and the browser's camera comes through the device layer).
build_opencv() {
    local src=$1 out=$2 zlib
    zlib=$(ensure zlib)
    local off=()
    for w in IPP ITT OPENCL OPENCL_SVM OPENCLAMDFFT OPENCLAMDBLAS VA VA_INTEL EIGEN LAPACK \
        PROTOBUF FFMPEG GSTREAMER V4L 1394 JPEG PNG TIFF WEBP OPENEXR JASPER OPENJPEG GDAL GDCM \
        IMGCODEC_HDR IMGCODEC_SUNRASTER IMGCODEC_PXM IMGCODEC_PFM GTK QT OPENGL VTK CAROTENE \
        TBB OPENMP PTHREADS_PF ADE QUIRC CUDA AVIF OPENVX HALIDE VULKAN WEBNN MSMF DSHOW ONNX \
        GPHOTO2 XINE CLP OPENNI OPENNI2 PVAPI ARAVIS XIMEA UEYE LIBREALSENSE; do
        off+=("-DWITH_$w=OFF")
    done
    emcmake cmake -S "$src" -B "$src/web-build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_INSTALL_LIBDIR=lib \
        -DCMAKE_C_FLAGS="$cmake_cflags -msimd128" \
        -DCMAKE_CXX_FLAGS="$cmake_cflags -msimd128 -fwasm-exceptions" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_LIST=core,imgproc,features2d,calib3d,video,flann,imgcodecs,videoio \
        -DCPU_BASELINE= -DCPU_DISPATCH= -DCV_ENABLE_INTRINSICS=ON -DENABLE_PIC=OFF \
        -DBUILD_ZLIB=OFF -DZLIB_INCLUDE_DIR="$zlib/include" -DZLIB_LIBRARY="$zlib/lib/libz.a" \
        -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
        -DBUILD_opencv_apps=OFF -DBUILD_JAVA=OFF -DBUILD_opencv_python2=OFF \
        -DBUILD_opencv_python3=OFF -DBUILD_opencv_js=OFF -DBUILD_ITT=OFF -DBUILD_PROTOBUF=OFF \
        -DCV_TRACE=OFF -DOPENCV_GENERATE_PKGCONFIG=OFF -DINSTALL_CREATE_DISTRIB=OFF \
        -DOPENCV_FORCE_3RDPARTY_BUILD=OFF -DBUILD_PNG=OFF -DBUILD_JPEG=OFF -DBUILD_TIFF=OFF \
        -DBUILD_WEBP=OFF -DBUILD_OPENEXR=OFF -DBUILD_JASPER=OFF -DBUILD_OPENJPEG=OFF \
        "${off[@]}"
    cmake --build "$src/web-build" -j"$jobs"
    cmake --install "$src/web-build"
}

# Builds one package into its prefix, under the package's lock (parallel runs wait for it).
build_one() {
    local pkg=$1 ver=$2 out=$3
    flock 9
    [ ! -f "$out/.complete" ] || return 0
    local src start log=$cache/logs/$pkg-$ver.log
    say "building $pkg $ver (log: $log)"
    if ! src=$(unpack "$pkg" "$ver"); then
        say "the mirror has no source of $pkg $ver"
        return 3
    fi
    rm -rf "$src/web-build" "$out.part"
    start=$(date +%s)
    # In the background, so that a failing step stops the build (no errexit in conditions).
    "build_$pkg" "$src" "$out.part" >"$log" 2>&1 &
    if ! wait $!; then
        say "building $pkg failed; the end of $log:"
        tail -n 30 "$log" >&2
        return 1
    fi
    echo $(($(date +%s) - start)) >"$out.part/.build-seconds"
    touch "$out.part/.complete"
    rm -rf "$out"
    mv "$out.part" "$out"
    # The .pc and CMake files name the prefix the package was installed to.
    { grep -rlIF "$out.part" "$out" || true; } | while read -r file; do
        sed -i "s|$out.part|$out|g" "$file"
    done
    say "built $pkg $ver in $(cat "$out/.build-seconds") s"
}

# Builds one package unless its prefix is there; prints the prefix.
ensure() {
    local pkg=$1 ver out status
    out=$(prefix_of "$pkg")
    if [ -n "$out" ]; then
        echo "$out"
        return
    fi
    for ver in $(versions_of "$pkg"); do
        out=$cache/$pkg-${ver#*:}
        build_one "$pkg" "$ver" "$out" 9>"$cache/locks/$pkg.lock" >&2 &
        status=0
        wait $! || status=$?
        if [ "$status" -eq 0 ]; then
            echo "$out"
            return
        fi
        [ "$status" -eq 3 ] || return 1
    done
    say "no source of $pkg could be fetched"
    return 1
}

for tool in emcc emcmake emconfigure; do
    command -v "$tool" >/dev/null || { say "missing $tool (apt-get install emscripten)"; exit 1; }
done
ensure_sources
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=("${all[@]}")
for pkg in "${wanted[@]}"; do
    ensure "$pkg" >/dev/null
done

# The list the web preset reads, once every package is there.
prefixes=()
for pkg in "${all[@]}"; do
    out=$(prefix_of "$pkg")
    [ -n "$out" ] || exit 0
    prefixes+=("$out")
done
{
    echo "# Written by scripts/web-deps.sh: the prefixes of the browser build's libraries."
    echo "set(MUSEUM_WEB_PREFIXES"
    printf '  "%s"\n' "${prefixes[@]}"
    echo ")"
} >"$cache/prefixes.cmake.part"
mv "$cache/prefixes.cmake.part" "$cache/prefixes.cmake"
say "all libraries are in $cache (listed in $cache/prefixes.cmake)"
