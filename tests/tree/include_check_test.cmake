# SPDX-License-Identifier: MIT
# The include check on a small tree of its own: a room that includes a header of
# its own folder or of a layer below passes; one that includes a layer above or
# beside it, or a file outside every layer's folder, fails the build with a line
# naming the file and the header.
#
#   cmake -DCHECK=cmake/check_includes.cmake -DWORK=DIR -P include_check_test.cmake
cmake_minimum_required(VERSION 3.25)

set(rules "low=low;mid=mid,low;side=side,low;top=top,mid,side,low")

function(tree_case name expect_fail expect_text)
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  foreach(entry IN LISTS ARGN)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 path)
    list(GET parts 1 text)
    file(WRITE ${root}/${path} "${text}\n")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} "-DRULES=${rules}" -DSOURCE_DIR=${root}
                          -DSTAMP=${root}.stamp -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_fail AND result EQUAL 0)
    message(FATAL_ERROR "${name}: the check passed a tree it must refuse")
  elseif(NOT expect_fail AND NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: the check refused a sound tree:\n${err}")
  endif()
  if(expect_text AND NOT err MATCHES "${expect_text}")
    message(FATAL_ERROR "${name}: the refusal does not say \"${expect_text}\":\n${err}")
  endif()
endfunction()

tree_case(sound FALSE ""
  "low/a.h|#pragma once"
  "mid/b.cpp|#include \"mid/b.h\"\n#include \"low/a.h\"\n#include <vector>"
  "mid/b.h|#pragma once"
  "top/c.cpp|#include \"mid/b.h\"\n#include \"side/d.h\"\n#include \"low/a.h\""
  "side/d.h|#pragma once")
tree_case(upwards TRUE "src/low/a.cpp includes mid/b.h"
  "low/a.cpp|#include \"mid/b.h\""
  "mid/b.h|#pragma once")
tree_case(sideways TRUE "src/side/d.cpp includes mid/b.h"
  "side/d.cpp|  #  include \"mid/b.h\""
  "mid/b.h|#pragma once")
tree_case(outside_every_layer TRUE "src/stray/e.cpp is in no layer's folder"
  "stray/e.cpp|#pragma once")
