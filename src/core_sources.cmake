# The system's own code, bottom up (pc/ is the platform interface beneath it):
# the one list that the hosted build (src/CMakeLists.txt) and the DOS build
# (src/dos/CMakeLists.txt) compile.
set(LANGUIDE_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/screen/cells.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen/exits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen/predefined.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen/windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu/dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu/menus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text/drawing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text/loading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text/panes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text/reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app/flow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app/main_menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app/viewer.cpp)
