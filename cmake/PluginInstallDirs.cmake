# Where cmake --install puts each Linux plug-in: the folders hosts search, system-wide under the
# install prefix (/usr/local unless CMAKE_INSTALL_PREFIX says otherwise) or, with
# TOVRANE_INSTALL_FOR_USER, in the home folder of whoever configures the build. Each folder can
# also be set on its own; a relative one lies under the prefix.
#   LV2 bundle tovrane.lv2/   lib/lv2    or ~/.lv2
#   VST 2.4 Tovrane32.so      lib/vst    or ~/.vst
#   VST3 bundle (*.vst3/)     lib/vst3   or ~/.vst3   (TOVRANE_VST3_INSTALL_DIR, for its target)
option(TOVRANE_INSTALL_FOR_USER "cmake --install into ~/.lv2, ~/.vst and ~/.vst3" OFF)
if(TOVRANE_INSTALL_FOR_USER)
    if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
        message(FATAL_ERROR "TOVRANE_INSTALL_FOR_USER needs HOME set")
    endif()
    set(tovrane_plugin_root "$ENV{HOME}/.")
else()
    set(tovrane_plugin_root "lib/")
endif()
# An earlier configure's folders follow the scope when it changes, unless set by hand.
foreach(kind lv2 vst vst3)
    string(TOUPPER ${kind} upper)
    set(default "${tovrane_plugin_root}${kind}")
    if(NOT DEFINED TOVRANE_${upper}_INSTALL_DIR OR
       "${TOVRANE_${upper}_INSTALL_DIR}" STREQUAL "${TOVRANE_${upper}_INSTALL_DIR_DEFAULT}")
        set(TOVRANE_${upper}_INSTALL_DIR "${default}" CACHE STRING
            "Where cmake --install puts the ${kind} plug-in (relative to the prefix, or absolute)"
            FORCE)
    endif()
    set(TOVRANE_${upper}_INSTALL_DIR_DEFAULT "${default}" CACHE INTERNAL "")
endforeach()
