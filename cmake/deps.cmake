# Imported targets over the static prefix that tools/bootstrap-deps.sh builds.
if(NOT QEL_DEPS_PREFIX)
  message(FATAL_ERROR "QEL_DEPS_PREFIX is not set: run tools/bootstrap-deps.sh")
endif()

function(qel_import name lib)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION ${QEL_DEPS_PREFIX}/lib/${lib}
    INTERFACE_INCLUDE_DIRECTORIES ${QEL_DEPS_PREFIX}/include)
endfunction()

qel_import(dep::zlib libz.a)
qel_import(dep::minizip libminizip.a)
target_link_libraries(dep::minizip INTERFACE dep::zlib)
qel_import(dep::jsoncpp libjsoncpp.a)
qel_import(dep::tinyxml libtinyxml.a)
set_property(TARGET dep::tinyxml APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS TIXML_USE_STL)
qel_import(dep::sqlite libsqlite3.a)
qel_import(dep::curl libcurl.a)
set_property(TARGET dep::curl APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)
target_link_libraries(dep::curl INTERFACE dep::zlib ws2_32 crypt32 bcrypt secur32 wldap32)
# androidfw with the libutils, libbase and liblog parts it needs; its headers
# sit in their own folder.
qel_import(dep::androidfw libandroidfw.a)
set_target_properties(dep::androidfw PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${QEL_DEPS_PREFIX}/include/aosp)
qel_import(dep::gtest libgtest.a)
qel_import(dep::gmock libgmock.a)
target_link_libraries(dep::gmock INTERFACE dep::gtest)
