# Compiling fast without changing what is compiled: precompiled headers and unity builds.
#
# Precompiled headers. The standard library's headers, and GoogleTest, JSON, Asio and Qt where they
# are used, are parsed once per build folder instead of once per source file. A family of targets
# that compile with the same flags shares one precompiled header, made by a target of its own
# (zq417_pch_<family>), which links what its family links so that its flags are theirs. GCC takes a
# precompiled header only where the flags that shape it match (optimisation, sanitizers, -fPIC, the
# macros its headers test) and otherwise parses the headers as usual, so a mismatch costs time,
# never correctness: -Winvalid-pch turns it into a warning, and the build has none.
#
# Unity builds. A target's sources are compiled a few at a time as one unit, so the headers and the
# inline code they share are compiled once per batch. Every source still compiles on its own
# (-DZQ417_UNITY=OFF, which ./test's ThreadSanitizer build uses): names private to a file are
# unique across its target, never hidden behind a guard.
option(ZQ417_PCH "Precompiled headers for the headers most sources include" ON)
option(ZQ417_UNITY "Unity builds: a target's sources compiled a few at a time as one unit" ON)

if(ZQ417_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()
if(ZQ417_PCH)
  add_compile_options(-Winvalid-pch)
endif()

set(ZQ417_PCH_STD
    <algorithm> <array> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <mutex> <optional> <span> <stdexcept> <string>
    <string_view> <system_error> <thread> <utility> <vector>)
set(ZQ417_PCH_nucleo ${ZQ417_PCH_STD})
set(ZQ417_PCH_asio ${ZQ417_PCH_STD} <nlohmann/json.hpp> <asio/io_context.hpp> <asio/ip/tcp.hpp>
    <asio/steady_timer.hpp> <asio/post.hpp> <asio/write.hpp>)
set(ZQ417_PCH_json ${ZQ417_PCH_STD} <nlohmann/json.hpp>)
set(ZQ417_PCH_testes ${ZQ417_PCH_STD} <gtest/gtest.h> <nlohmann/json.hpp>)
set(ZQ417_PCH_qt ${ZQ417_PCH_STD} <QApplication> <QComboBox> <QLabel> <QLineEdit> <QMessageBox>
    <QProgressBar> <QPushButton> <QTimer> <QWidget>)
# The window's tests: Qt's code is position-independent, so they cannot share the other tests'.
set(ZQ417_PCH_janela ${ZQ417_PCH_qt} <gtest/gtest.h> <nlohmann/json.hpp>)

# zq417_familia_pch(FAMILY LIBRARY...): the target that makes FAMILY's precompiled header, linked
# to the LIBRARIES the family's targets link (their include folders, macros and options).
function(zq417_familia_pch familia)
  if(NOT ZQ417_PCH)
    return()
  endif()
  add_library(zq417_pch_${familia} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
  target_link_libraries(zq417_pch_${familia} PRIVATE Threads::Threads ${ARGN})
  target_precompile_headers(zq417_pch_${familia} PRIVATE ${ZQ417_PCH_${familia}})
  set_target_properties(zq417_pch_${familia} PROPERTIES UNITY_BUILD OFF)
endfunction()

# zq417_usa_pch(FAMILY TARGET...): the TARGETS compile with FAMILY's precompiled header; those
# this build folder does not define are passed over.
function(zq417_usa_pch familia)
  if(NOT ZQ417_PCH)
    return()
  endif()
  foreach(alvo IN LISTS ARGN)
    if(TARGET ${alvo})
      target_precompile_headers(${alvo} REUSE_FROM zq417_pch_${familia})
    endif()
  endforeach()
endfunction()
