# Builds the browser page (zorvanel.html) with Debian's Emscripten
# (Debian: emscripten):
#   cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake
#   cmake --build build-web -j4
# Emscripten's tools run the machine's Node, which finds Debian's acorn
# (node-acorn) only on NODE_PATH: it is set for the configuring here, and
# for the build through the compiler's and linker's launchers.
set(zorvanel_node_path /usr/share/nodejs)
set(ENV{NODE_PATH} ${zorvanel_node_path})

find_program(zorvanel_emcc emcc REQUIRED)
get_filename_component(zorvanel_emcc_real ${zorvanel_emcc} REALPATH)
get_filename_component(zorvanel_emscripten_root ${zorvanel_emcc_real} DIRECTORY)
include(${zorvanel_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)

set(CMAKE_C_COMPILER_LAUNCHER env NODE_PATH=${zorvanel_node_path})
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=${zorvanel_node_path})
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=${zorvanel_node_path})
