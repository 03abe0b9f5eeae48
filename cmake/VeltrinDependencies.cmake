# Imported targets for the Debian packages the engine links. Modules name these
# targets in their DEPS; nothing else searches for libraries.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(GTest QUIET)
find_package(benchmark QUIET)

pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
# Plain JSON documents of bulk data (measurement files) are read without building a tree.
find_package(simdjson CONFIG REQUIRED)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
# Least-squares fits of point pairs (the transformation tool's registration).
pkg_check_modules(EIGEN3 REQUIRED IMPORTED_TARGET eigen3)
# BMP decoding (stb_image) behind platform/BmpDecoder.h
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
# The older application's local database, read once by its import (online)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
# Digests, Ed25519 and X25519 behind qeframework/qecrypto (libcrypto of OpenSSL 3)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
# FBX scenes behind platform/FbxScene.h (assimp)
pkg_check_modules(ASSIMP REQUIRED IMPORTED_TARGET assimp)
# HTTP client behind online/http (libcurl, OpenSSL flavour)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# JPEG 2000 decoding of DICOM pixel data (j2khelper)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
# Sound (sources/audio): OpenAL Soft plays and captures; WebRTC's audio processing
# detects speech, on blocks that libswresample brings from 12 to 16 kHz. Their headers
# stay in the module's .cpp files, but for OpenAL's handle types.
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
# OpenAL opens devices through ALSA: its messages are routed into the engine's log.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(WEBRTC_APM REQUIRED IMPORTED_TARGET webrtc-audio-processing)
pkg_check_modules(SWRESAMPLE REQUIRED IMPORTED_TARGET libswresample libavutil)
# Audio files (sources/audio): FFmpeg's demuxers, decoders, filter graphs, encoders and
# muxers; their headers stay in the module's .cpp files.
pkg_check_modules(AVFILTER REQUIRED IMPORTED_TARGET libavfilter libavformat libavcodec libavutil)
pkg_check_modules(VIDEO REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale)
# Movies of the scene: FFmpeg's MP4 muxer, its H.264, HEVC and AAC encoders and converters.
pkg_check_modules(CAPTURE_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)

# Text: FreeType rasterises glyphs (its headers stay in the text engine's .cpp files);
# utfcpp (header-only) decodes UTF-8.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
find_path(UTFCPP_INCLUDE_DIR utf8.h REQUIRED)
add_library(ve_utfcpp INTERFACE)
target_include_directories(ve_utfcpp SYSTEM INTERFACE ${UTFCPP_INCLUDE_DIR})

# The desktop window, its OpenGL context and input (the execution driver); Xlib for
# what the window library leaves out (the system-wide hot key, re-docking), XTest for the
# tests that press keys on the display.
pkg_check_modules(GLFW3 REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
# The profiler window: Dear ImGui with its GLFW and OpenGL 3 back ends (a static PIC
# archive in Debian).
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
# Crash reports: the call stack of the failing thread.
pkg_check_modules(LIBUNWIND REQUIRED IMPORTED_TARGET libunwind)
# The native file dialog (GTK 3's file chooser). Its headers and libraries only: the
# -pthread of its pkg-config flags would only define _REENTRANT, which glibc does not
# need and which would keep the tests from sharing the precompiled header.
pkg_check_modules(GTK3 REQUIRED gtk+-3.0)
add_library(ve_gtk3 INTERFACE)
target_include_directories(ve_gtk3 SYSTEM INTERFACE ${GTK3_INCLUDE_DIRS})
target_link_libraries(ve_gtk3 INTERFACE ${GTK3_LINK_LIBRARIES} Threads::Threads)

find_path(GLM_INCLUDE_DIR glm/glm.hpp REQUIRED)
add_library(ve_glm INTERFACE)
target_include_directories(ve_glm SYSTEM INTERFACE ${GLM_INCLUDE_DIR})
target_compile_definitions(ve_glm INTERFACE GLM_FORCE_CTOR_INIT GLM_ENABLE_EXPERIMENTAL)

# Boost Graph (header-only here): the A* search of assisted tracing.
find_path(BOOST_GRAPH_INCLUDE_DIR boost/graph/astar_search.hpp REQUIRED)
add_library(ve_boostgraph INTERFACE)
target_include_directories(ve_boostgraph SYSTEM INTERFACE ${BOOST_GRAPH_INCLUDE_DIR})

# Boost's CRC (header-only): the classroom files' checksums.
find_path(BOOST_CRC_INCLUDE_DIR boost/crc.hpp REQUIRED)
add_library(ve_boostcrc INTERFACE)
target_include_directories(ve_boostcrc SYSTEM INTERFACE ${BOOST_CRC_INCLUDE_DIR})

# Boost.Regex: the patterns of the voice-command grammar (Perl syntax with look-behind).
find_path(BOOST_REGEX_INCLUDE_DIR boost/regex.hpp REQUIRED)
find_library(BOOST_REGEX_LIBRARY boost_regex REQUIRED)
add_library(ve_boostregex INTERFACE)
target_include_directories(ve_boostregex SYSTEM INTERFACE ${BOOST_REGEX_INCLUDE_DIR})
target_link_libraries(ve_boostregex INTERFACE ${BOOST_REGEX_LIBRARY})

find_library(LEVELDB_LIBRARY leveldb REQUIRED)
add_library(ve_leveldb INTERFACE)
target_link_libraries(ve_leveldb INTERFACE ${LEVELDB_LIBRARY})

# DCMTK: its data set layer and JPEG decoders (DICOM reader). Its headers stay
# out of the engine's public headers.
find_package(DCMTK CONFIG REQUIRED)
add_library(ve_dcmtk INTERFACE)
target_link_libraries(ve_dcmtk INTERFACE DCMTK::dcmjpeg DCMTK::dcmdata DCMTK::ofstd)
# Its network layer (associations, DIMSE, TLS) for the PACS client.
add_library(ve_dcmnet INTERFACE)
target_link_libraries(ve_dcmnet INTERFACE DCMTK::dcmtls DCMTK::dcmnet DCMTK::dcmdata DCMTK::oflog
                      DCMTK::ofstd)

# Image file codecs of the TIFF, PNG and JPEG readers (libtiff brings its own
# deflate, LZW, LZMA and JPEG codecs). Their headers stay out of public headers.
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
# Mesh files: OBJ with its materials (tinyobjloader's 2.0 reader), binary glTF (tinygltf,
# whose JSON and image decoders stay inside its library).
pkg_check_modules(TINYOBJLOADER REQUIRED IMPORTED_TARGET tinyobjloader)
pkg_check_modules(TINYGLTF REQUIRED IMPORTED_TARGET tinygltf)
# STEP files through OpenCASCADE 7.6: its reader, meshing and topology, named here (its
# package configuration would look up the modules of every component); the tests also
# make shapes and measure them (primitives, properties, bounds).
find_path(VE_OCCT_INCLUDE_DIR STEPControl_Reader.hxx PATH_SUFFIXES opencascade REQUIRED)
add_library(ve_occt INTERFACE)
target_include_directories(ve_occt SYSTEM INTERFACE ${VE_OCCT_INCLUDE_DIR})
foreach(lib TKSTEP TKSTEPBase TKSTEPAttr TKSTEP209 TKXSBase TKMesh TKTopAlgo TKPrim TKShHealing
            TKBRep TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath TKernel)
    find_library(VE_OCCT_${lib} ${lib} REQUIRED)
    target_link_libraries(ve_occt INTERFACE ${VE_OCCT_${lib}})
endforeach()
# HDF5 1.10 (serial, thread-safe build) for HDF5 and Imaris files; c-blosc for
# Zarr chunks. Their headers stay out of public headers.
pkg_check_modules(HDF5 REQUIRED IMPORTED_TARGET hdf5)
pkg_check_modules(BLOSC REQUIRED IMPORTED_TARGET blosc)
# CZI sub-blocks: zstd, and JPEG XR through jxrlib. jxrlib's headers need the
# platform macros of its pkg-config flags, so modules link it privately.
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(LIBJXR REQUIRED IMPORTED_TARGET libjxr)
# nng: the pair sockets of the local command channel (sources/ipc). Its headers stay
# out of the engine's public headers.
find_package(nng CONFIG REQUIRED)
# ITK 5.2 reads the image series of the registration and writes its results (one file
# includes its headers). Its package configuration would look up every dependency of
# every ITK module (HDF5, GDCM's tools, ...) for the handful of libraries used, so
# they are named here.
find_path(VE_ITK_INCLUDE_DIR itkImage.h PATH_SUFFIXES ITK-5.2 REQUIRED)
add_library(ve_itk INTERFACE)
target_include_directories(ve_itk SYSTEM INTERFACE ${VE_ITK_INCLUDE_DIR})
foreach(lib ITKCommon ITKIOImageBase ITKIOGDCM ITKIOTIFF ITKIONIFTI ITKIOMeta ITKIONRRD
            ITKIOPNG ITKIOJPEG ITKIOBMP itksys itkvnl itkvnl_algo)
    find_library(VE_ITK_${lib} ${lib}-5.2 REQUIRED)
    target_link_libraries(ve_itk INTERFACE ${VE_ITK_${lib}})
endforeach()
# Python 3 and NumPy: the embedded interpreter (libpython3.11, in sources/python),
# the extension module _dorvask and the raster <-> array conversions. Debian's
# interpreter, not whichever python3 comes first on PATH.
if(NOT DEFINED Python3_EXECUTABLE)
    set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "Debian's Python 3 interpreter")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module Development.Embed NumPy)
# SWIG generates the C# layer and the Python module from the public headers
# (sources/generated); mono's compiler and runtime build and run the C# test host.
find_package(SWIG 4.1 REQUIRED COMPONENTS python csharp)
find_program(VE_MCS_EXECUTABLE mcs)
find_program(VE_MONO_EXECUTABLE mono)
