# The program's layout beside itself (build tree and installed alike), its install rules and the
# Debian package.
#
#   <prefix>/lib/zelmorvin-velsario/zelmorvin-velsario      the program
#   <prefix>/lib/zelmorvin-velsario/gstreamer/libgstzvasset.so
#                                                          media source of asset:// URLs
#   <prefix>/lib/zelmorvin-velsario/resources/zelmorvin-server/_internal/python3
#                                                          the backend's Python runtime: on Linux
#                                                          a link to the distribution's Python 3
#   <prefix>/bin/zelmorvin-velsario                        link to the program
#   <prefix>/share/applications/zelmorvin-velsario.desktop
#   <prefix>/share/icons/hicolor/<N>x<N>/apps/zelmorvin-velsario.png
#
# No zelmorvin-server executable is shipped here, so the service runs from the virtual environment
# that the runtime creates.

set(ZV_APP_NAME zelmorvin-velsario)
set(ZV_APP_DIR lib/${ZV_APP_NAME})
set(ZV_SYSTEM_PYTHON /usr/bin/python3 CACHE FILEPATH
    "Interpreter that the shipped runtime folder links to")

get_target_property(zv_program_dir ${ZV_APP_NAME} RUNTIME_OUTPUT_DIRECTORY)
if(NOT zv_program_dir)
  get_target_property(zv_program_dir ${ZV_APP_NAME} BINARY_DIR)
endif()

# The shipped runtime beside the program in the build tree; installed from there as it is.
set(zv_internal_dir ${zv_program_dir}/resources/zelmorvin-server/_internal)
add_custom_command(
  OUTPUT ${zv_internal_dir}/python3
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zv_internal_dir}
  COMMAND ${CMAKE_COMMAND} -E create_symlink ${ZV_SYSTEM_PYTHON} ${zv_internal_dir}/python3
  COMMENT "Linking the shipped Python runtime to ${ZV_SYSTEM_PYTHON}"
  VERBATIM)
add_custom_target(zv_shipped_runtime ALL DEPENDS ${zv_internal_dir}/python3)

# Application icons in the hicolor sizes, made from the one large image.
find_program(ZV_CONVERT convert HINTS /usr/bin)
if(NOT ZV_CONVERT)
  message(FATAL_ERROR "ImageMagick's convert makes the application icons (scripts/install-deps)")
endif()
set(zv_icon_source ${PROJECT_SOURCE_DIR}/icons/icon.png)
set(zv_icon_dir ${CMAKE_BINARY_DIR}/icons/hicolor)
set(zv_icons)
foreach(size 16 24 32 48 64 128 256 512)
  set(dir ${zv_icon_dir}/${size}x${size}/apps)
  add_custom_command(
    OUTPUT ${dir}/${ZV_APP_NAME}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${ZV_CONVERT} ${zv_icon_source} -resize ${size}x${size} -strip
            -define png:exclude-chunks=date,time PNG32:${dir}/${ZV_APP_NAME}.png
    DEPENDS ${zv_icon_source}
    VERBATIM)
  list(APPEND zv_icons ${dir}/${ZV_APP_NAME}.png)
endforeach()
add_custom_target(zv_icons ALL DEPENDS ${zv_icons})
# Building the program alone still leaves everything the install rules take.
add_dependencies(${ZV_APP_NAME} zv_shipped_runtime zv_icons)

# bin/zelmorvin-velsario, a relative link so that any prefix works.
set(zv_bin_link ${CMAKE_BINARY_DIR}/packaging/bin/${ZV_APP_NAME})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/bin)
file(CREATE_LINK ../${ZV_APP_DIR}/${ZV_APP_NAME} ${zv_bin_link} SYMBOLIC)

install(TARGETS ${ZV_APP_NAME} RUNTIME DESTINATION ${ZV_APP_DIR})
# The media source for asset:// URLs, found by the program beside itself.
install(TARGETS gstzvasset LIBRARY DESTINATION ${ZV_APP_DIR}/gstreamer)
install(DIRECTORY ${zv_program_dir}/resources DESTINATION ${ZV_APP_DIR})
install(FILES ${zv_bin_link} DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${ZV_APP_NAME}.desktop
        DESTINATION share/applications)
install(DIRECTORY ${zv_icon_dir} DESTINATION share/icons)

# Debian package: `cpack --config <build>/CPackConfig.cmake` (scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZV_APP_NAME})
set(CPACK_PACKAGE_VENDOR "Zelmorvin")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Zelmorvin Velsario")
set(CPACK_PACKAGE_DESCRIPTION
    "Desktop application that installs, configures, starts and watches the local Zelmorvin agent service.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zelmorvin")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Libraries from the linked program; the runtime's Python, the tools the program starts and the
# fonts the page needs (CJK texts, emoji, a Latin monospace family).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "python3, python3-venv, python3-pip, procps, xdg-utils, fonts-noto-cjk, fonts-noto-color-emoji, fonts-dejavu-core")
include(CPack)

if(BUILD_TESTING AND TARGET zv-invoke)
  add_test(NAME packaging_layout
           COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/packaging/packaging_test.py
                   --build-dir ${CMAKE_BINARY_DIR} --program $<TARGET_FILE:${ZV_APP_NAME}>
                   --invoke $<TARGET_FILE:zv-invoke>)
  set_tests_properties(packaging_layout PROPERTIES TIMEOUT 1200)
endif()
