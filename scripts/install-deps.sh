#!/usr/bin/env bash
# Installs from Debian every package that the build, the tests, the benchmarks
# and the examples need. Idempotent and quiet when everything is present; runs
# `apt-get update` only when something is missing. With --fuzz it also installs what
# `make fuzz` needs (clang and libFuzzer), which the tests do not.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git python3
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # core libraries
  libglm-dev zlib1g-dev liblz4-dev libjsoncpp-dev libsimdjson-dev libpugixml-dev
  libleveldb-dev libxxhash-dev
  # the older application's local database (its one-time import)
  libsqlite3-dev
  # least-squares fits of point pairs
  libeigen3-dev
  # OpenGL stack for rendering tests (Mesa software renderer, EGL, GLFW, Xvfb)
  libgl1-mesa-dri libegl-dev libgl-dev libglfw3-dev libx11-dev libxtst-dev xvfb xauth
  # real pointer events and window geometry of the desktop start screen under Xvfb
  xdotool x11-utils
  # command-line cross-checks of the hash and signature tests; python3-cryptography is
  # the other side of the Ed25519 and X25519 round trip (libssl-dev: libcrypto for qecrypto)
  openssl libssl-dev python3-cryptography
  # locale sources: the settings-text test builds a comma-decimal locale
  locales
  # DICOM: DCMTK's JPEG decoders and OpenJPEG; dcmdump, pydicom and gdcm check the reader; Pillow encodes the JPEG fixtures
  libdcmtk-dev libopenjp2-7-dev dcmtk python3-pydicom python3-gdcm python3-numpy python3-pil
  # BMP decoding behind platform/BmpDecoder.h (stb_image)
  libstb-dev
  # the local command channel: nng's pair sockets; nngcat drives it in tests
  libnng-dev nng-utils
  # HTTP request service (libcurl with OpenSSL); the curl command line is its benchmark's peer
  libcurl4-openssl-dev curl
  # TIFF (with its LZMA, deflate and JPEG codecs), PNG and JPEG readers
  libtiff-dev liblzma-dev libpng-dev libjpeg62-turbo-dev
  # their test fixtures and reference decoders; real sample files (x/image testdata, PngSuite)
  python3-tifffile libtiff-tools python3-png libjpeg-turbo-progs golang-golang-x-image-dev libsixel-examples
  # HDF5/Imaris and Zarr readers (HDF5 1.10, c-blosc); fixture writers h5py, zarr, numcodecs, h5dump
  libhdf5-dev libblosc-dev python3-h5py hdf5-tools python3-zarr python3-numcodecs
  # CZI reader: zstd and JPEG XR sub-block decoding
  libzstd-dev libjxr-dev
  # bindings: SWIG-generated Python module and C# layer, embedded Python, the C# test host
  swig python3-dev mono-mcs mono-runtime
  # the engine shell: the profiler window (Dear ImGui), crash reports (libunwind), the
  # native file dialog (GTK 3)
  libimgui-dev libunwind-dev libgtk-3-dev
  # BC1/BC3 texture blocks of the PVR writer (tools/pvrwriter)
  libsquish-dev
  # text: FreeType rasterises, utfcpp decodes; the DejaVu fonts are packed into data.qe
  libfreetype-dev libutfcpp-dev fonts-dejavu-core fonts-dejavu-extra
  # the peer renderer the octree benchmark runs beside the engine (VTK's GPU ray caster)
  python3-vtk9
  # real meshes for the collider tests (OBJ, PLY, STL) and the OBJ reader of those tests
  assimp-testmodels libtinyobjloader-dev
  # FBX scenes (binary and ASCII) behind platform/FbxScene.h; the FBX import tests compare
  # placed boxes and triangles with assimp's command-line export
  libassimp-dev assimp-utils
  # mesh files: binary glTF, STEP (OpenCASCADE's reader and meshing)
  libtinygltf-dev libocct-data-exchange-dev libocct-modeling-algorithms-dev
  # the marching-cubes tests compare counts with scikit-image's on the same volumes
  python3-skimage
  # the mask statistics benchmark runs scipy.ndimage's labelled statistics beside ours
  python3-scipy
  # skeletons: networkx and scipy check components and nearest points, plyvel reads the
  # store's records back, and python3-bmtk ships real neuron tracings (SWC files)
  python3-networkx python3-plyvel python3-bmtk
  # skeleton files: NEURON's nrniv loads every HOC morphology the skeleton exports write
  neuron
  # assisted tracing: Boost Graph's A* search over the helper points
  libboost-graph-dev
  # voice commands: Boost.Regex matches the grammar's patterns
  libboost-regex-dev
  # image-series registration: ITK reads and writes the series, the elastix program
  # registers them; the tests move a packaged brain volume (MRIcron's templates, read by
  # nibabel) and read the results back with tifffile and pydicom
  libinsighttoolkit5-dev elastix mricron-data python3-nibabel
  # nibabel's test data also serves the readers: MINC2 files and an enhanced multi-frame
  # DICOM (philips_mprage)
  # speech to text where whisper is missing: pocketsphinx with the US-English acoustic and
  # general language models (commands against their phrases, other speech in general);
  # its tests speak with espeak-ng and make quiet audio and noise with sox
  python3-pocketsphinx pocketsphinx-en-us espeak-ng sox
  # sound: OpenAL Soft (ALSA's messages go to the engine's log), WebRTC's speech detector,
  # FFmpeg's resampler; alsa-utils for the tests' capture rig (ALSA's file plugin as the
  # microphone)
  libopenal-dev libasound2-dev libwebrtc-audio-processing-dev libswresample-dev libavutil-dev alsa-utils
  # the narration tests read MP3 tracks with sox
  libsox-fmt-mp3
  # audio files, video on the room screen and movies of the scene: FFmpeg's formats, codecs,
  # filter graphs and scaler; the ffmpeg program reads the narrations' MP3 tracks for the
  # speech recogniser and is the tests' and benchmarks' peer
  libavcodec-dev libavformat-dev libavfilter-dev libswscale-dev ffmpeg
  # stored mesh records are read and written by Python's own LZ4 block codec in the tests
  python3-lz4
  # multivariate data: pandas reads the same CSV files as the reference and runs beside
  # the import in its benchmark; scikit-learn ships real tables (iris, wine, breast cancer)
  python3-pandas python3-sklearn
  # molecular structures: the residue bond dictionary is made from pymol-data's component
  # bond table; gemmi reads biopython's test structures as the readers' reference and runs
  # beside them in the benchmark
  pymol-data python3-gemmi python-biopython-doc
  # network tests: nft makes the faults (resets, drops, random loss) inside each test's own
  # network namespace; ip brings its loopback up and adds its broadcast route
  nftables iproute2
  # cloud requests: botocore signs the same requests as the engine (the oracle of its
  # signatures) and presigns the loopback storage peer's uploads
  python3-botocore
)

# libFuzzer programs of the fuzz targets (make fuzz), with clang's sanitizers and the
# symbolizer of their reports
FUZZ_PACKAGES=(clang-16 libfuzzer-16-dev libclang-rt-16-dev llvm-16)
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=("${FUZZ_PACKAGES[@]}")
fi

# The loopback storage peer of the cloud tests and benchmarks (npm, not in Debian),
# installed once into a folder of its own; the tests look for it there
# (VE_S3RVER_DIR overrides it) and never fetch it themselves.
S3RVER_DIR="${VE_S3RVER_DIR:-/opt/veltrin-npm/s3rver}"
if [ ! -x "$S3RVER_DIR/node_modules/.bin/s3rver" ] && command -v npm >/dev/null 2>&1; then
  mkdir -p "$S3RVER_DIR"
  npm install --prefix "$S3RVER_DIR" --no-audit --no-fund --silent s3rver@3.7.1 >/dev/null
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Several builds may install at once: wait for the package lock instead of failing.
APT=(apt-get -o DPkg::Lock::Timeout=900)
$SUDO "${APT[@]}" update -qq
$SUDO "${APT[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
