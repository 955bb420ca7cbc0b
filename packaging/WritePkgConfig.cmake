# Runs at install time, when CMAKE_INSTALL_PREFIX is the prefix the files go
# under (cpack's /usr, or --prefix): the pkg-config file names it as it is,
# so pkg-config gives plain paths (-I/usr/include), never ones that climb
# out of its own folder.
cmake_path(NORMAL_PATH CMAKE_INSTALL_PREFIX OUTPUT_VARIABLE PC_PREFIX)
string(REGEX REPLACE "(.)/$" "\\1" PC_PREFIX "${PC_PREFIX}")
configure_file(${PC_TEMPLATE} $ENV{DESTDIR}${PC_PREFIX}/${PC_LIBDIR}/pkgconfig/quilvo-rest-sdk.pc
               @ONLY)
message(STATUS "Installing: $ENV{DESTDIR}${PC_PREFIX}/${PC_LIBDIR}/pkgconfig/quilvo-rest-sdk.pc")
