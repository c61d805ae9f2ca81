# Precompiled headers. Nearly every file of the player and its tests reads
# Qt's widget and painting headers (tens of thousands of lines each time);
# parsing them once per group of targets takes a large share off a clean
# build. Three headers are made: the core's (QtCore and the standard library),
# the player's (QtWidgets and QtGui on top) and the tests' (each with
# GoogleTest); other targets reuse them, which GCC allows because the macros
# the targets add are not used by those headers.
option(VL_USE_PCH "Build with precompiled headers" ON)

set(VL_PCH_CORE_HEADERS
  <algorithm> <cstdint> <cstring> <functional> <map> <memory> <string> <unordered_map> <vector>
  <QByteArray> <QHash> <QList> <QString> <QStringList>)
set(VL_PCH_GUI_HEADERS ${VL_PCH_CORE_HEADERS}
  <QApplication> <QColor> <QFont> <QImage> <QKeyEvent> <QMouseEvent> <QPainter> <QPointer> <QWidget>)

# vl_pch(TARGET core|images|gui|reuse OTHER)
function(vl_pch target kind)
  if(NOT VL_USE_PCH)
    return()
  endif()
  if(kind STREQUAL "core")
    target_precompile_headers(${target} PRIVATE ${VL_PCH_CORE_HEADERS})
  elseif(kind STREQUAL "images")
    target_precompile_headers(${target} PRIVATE ${VL_PCH_CORE_HEADERS} <QColor> <QImage> <QPainter>)
  elseif(kind STREQUAL "gui")
    target_precompile_headers(${target} PRIVATE ${VL_PCH_GUI_HEADERS})
  elseif(kind STREQUAL "core-test")
    target_precompile_headers(${target} PRIVATE ${VL_PCH_CORE_HEADERS} <gtest/gtest.h>)
  elseif(kind STREQUAL "gui-test")
    target_precompile_headers(${target} PRIVATE ${VL_PCH_GUI_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
  elseif(kind STREQUAL "reuse")
    target_precompile_headers(${target} REUSE_FROM ${ARGN})
  else()
    message(FATAL_ERROR "vl_pch: unknown kind ${kind}")
  endif()
endfunction()
