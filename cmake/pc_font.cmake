# The character generator of the machine's video, made from the Linux console fonts (those kbd
# loads) of Debian's console-setup-linux: the glyph each code page 437 character needs, taken from
# the first font that has it.
find_package(ZLIB REQUIRED)
set(MSN_CONSOLE_FONTS /usr/share/consolefonts CACHE PATH "where the console fonts are")
set(font_sets
    "8:${MSN_CONSOLE_FONTS}/Uni2-VGA8.psf.gz,${MSN_CONSOLE_FONTS}/FullGreek-VGA8.psf.gz"
    "14:${MSN_CONSOLE_FONTS}/Uni2-VGA14.psf.gz,${MSN_CONSOLE_FONTS}/FullGreek-VGA14.psf.gz"
    "16:${MSN_CONSOLE_FONTS}/FullGreek-VGA16.psf.gz,${MSN_CONSOLE_FONTS}/Uni2-VGA16.psf.gz")
set(font_files "")
foreach(set IN LISTS font_sets)
  string(REGEX REPLACE "^[0-9]+:" "" files "${set}")
  string(REPLACE "," ";" files "${files}")
  foreach(file IN LISTS files)
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "no console font ${file}: run scripts/deps.sh (it installs console-setup-linux)")
    endif()
  endforeach()
  list(APPEND font_files ${files})
endforeach()
add_executable(msn_make_pc_font tools/make_pc_font.cpp src/frontend/cp437.cpp)
target_include_directories(msn_make_pc_font PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(msn_make_pc_font PRIVATE ZLIB::ZLIB)
set(MSN_PC_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/machine/bios/pc_font_glyphs.cpp)
add_custom_command(OUTPUT ${MSN_PC_FONT_SOURCE}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/machine/bios
                   COMMAND msn_make_pc_font ${MSN_PC_FONT_SOURCE} ${font_sets}
                   DEPENDS msn_make_pc_font ${font_files}
                   COMMENT "making the character generator from the console fonts")
