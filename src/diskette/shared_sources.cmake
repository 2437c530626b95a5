# The diskette room's part that every platform compiles, freestanding: the
# pure readers (FAT images, the archival images laid out as
# one, zip directories), the name rules, and the
# diskette held in memory. The hosted build (CMakeLists.txt here) and the
# page's module (src/web/CMakeLists.txt) compile this one list.
set(LANGUIDE_DISKETTE_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/partitions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sectors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/td0.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cqm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/counted.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/held.cpp)
