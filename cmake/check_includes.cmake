# SPDX-License-Identifier: MIT
# Fails when a file of src/ includes a header of a folder that is not its own nor
# below its own. Run by the build (CMakeLists.txt hands over the rules):
#
#   cmake -DRULES="FOLDER=ALLOWED,ALLOWED;..." -DSOURCE_DIR=src -DSTAMP=FILE -P check_includes.cmake
#
# Every folder of src/ with sources in it must be a layer's.
cmake_minimum_required(VERSION 3.25)
set(folders "")
foreach(rule IN LISTS RULES)
  string(REPLACE "=" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 allowed)
  string(REPLACE "," ";" allowed "${allowed}")
  set(allowed_${folder} ${allowed})
  list(APPEND folders ${folder})
endforeach()

set(faults "")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
foreach(file IN LISTS files)
  get_filename_component(folder ${file} DIRECTORY)
  if(NOT folder IN_LIST folders)
    list(APPEND faults "src/${file} is in no layer's folder")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
    get_filename_component(header_folder ${header} DIRECTORY)
    if(header_folder STREQUAL "")
      continue()  # a file of the build tree (the font), beside nothing of src/
    endif()
    if(NOT header_folder IN_LIST allowed_${folder})
      list(JOIN allowed_${folder} ", " may)
      list(APPEND faults "src/${file} includes ${header}: ${folder} stands on ${may} only")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "A folder includes a layer above it or beside it:\n  ${text}")
endif()
file(WRITE ${STAMP} "")
