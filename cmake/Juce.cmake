# The JUCE library of the standalone program: JUCE 7's module sources from the Debian package
# juce-modules-source-data, compiled here as one static library. Debian's copy of the modules has its
# bundled codecs removed, so FLAC, Ogg Vorbis, PNG, JPEG and zlib come from the system libraries.
# The VST 2 interface headers that its plug-in hosting includes are our own (platform/vst2).
#
# Built in the configurations that build the standalone program (not in the ThreadSanitizer build: the
# standalone program has no threaded tests), and in the fuzz build for the fuzz programs of the
# program's file readers (the program itself is not built there).

set(JUCE_MODULES_DIR "/usr/share/juce/modules" CACHE PATH "JUCE module sources (juce-modules-source-data)")

if(NIMBRA_FUZZ OR NIMBRA_TSAN)
  set(NIMBRA_STANDALONE OFF)
else()
  set(NIMBRA_STANDALONE ON)
endif()

if(NIMBRA_STANDALONE OR NIMBRA_FUZZ)
  if(NOT EXISTS "${JUCE_MODULES_DIR}/juce_core/juce_core.h")
    message(FATAL_ERROR "JUCE module sources not found in ${JUCE_MODULES_DIR} (package juce-modules-source-data)")
  endif()
  pkg_check_modules(JUCE_DEPS REQUIRED IMPORTED_TARGET alsa jack freetype2 fontconfig x11 xext xinerama xrandr
    xcursor flac ogg vorbis vorbisenc vorbisfile libpng libjpeg zlib)

  set(nimbra_juce_modules juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils)
  set(nimbra_juce_sources "")
  foreach(module IN LISTS nimbra_juce_modules)
    list(APPEND nimbra_juce_sources "${JUCE_MODULES_DIR}/${module}/${module}.cpp")
  endforeach()

  add_library(nimbra_juce STATIC ${nimbra_juce_sources})
  # JUCE's headers are system headers to our code: their warnings are JUCE's, not ours.
  target_include_directories(nimbra_juce SYSTEM PUBLIC "${JUCE_MODULES_DIR}" "${PROJECT_SOURCE_DIR}/platform/vst2")
  set(nimbra_juce_definitions
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_DARK_SPLASH_SCREEN=1
    JUCE_REPORT_APP_USAGE=0
    JUCE_DISABLE_JUCE_VERSION_PRINTING=1
    JUCE_PLUGINHOST_VST=1
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_PLUGINHOST_ARA=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_CAMERA=0
    JUCE_USE_XRENDER=0
    JUCE_USE_XSHM=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1)
  # The modules' own headers assert on these when compiled without the usual generated config header.
  target_compile_definitions(nimbra_juce PUBLIC ${nimbra_juce_definitions}
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>)
  # The program's JACK client carries its name (JUCE's default is its own).
  set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp"
    PROPERTIES COMPILE_DEFINITIONS "JUCE_JACK_CLIENT_NAME=\"Nimbra\"")
  # Warnings from JUCE's own sources are silenced for this library only; line tables suffice.
  target_compile_options(nimbra_juce PRIVATE -w -g0)
  target_link_libraries(nimbra_juce PUBLIC PkgConfig::JUCE_DEPS Threads::Threads ${CMAKE_DL_LIBS} rt)
endif()
