# `make package` / cpack: a Debian package of the Linux install, a zip of the Windows one.
# Included after cmake/Install.cmake.

set(CPACK_PACKAGE_NAME msexport)
set(CPACK_PACKAGE_VENDOR "msexport developers")
set(CPACK_PACKAGE_CONTACT "msexport developers <msexport@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Unattended export of mass-spectrometry acquisitions to spectrum and trace reports")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win32)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    # What is deployed needs no debug sections: a sixth of the size.
    set(CPACK_STRIP_FILES ON)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION science)
    string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "msexport with the host kit: stand-in host libraries over mzML files,\n"
        "the msexport-host front command and the default integration parameter set.")
    # The libraries' own dependencies come from dpkg-shlibdeps; the private directory holds ours.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
        ${PROJECT_BINARY_DIR}/lib ${PROJECT_BINARY_DIR}/hostkit/lib)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS python3)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-matplotlib, python3-watchdog, snakemake")
endif()

include(CPack)

# The zip to drop beside the host's DLLs: the stripped executables and the deployment note.
find_program(MSEXPORT_PACKAGE_TEST_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(MSEXPORT_BUILD_TESTS AND WIN32 AND MSEXPORT_PACKAGE_TEST_PYTHON)
    set(zipped_executables msexport.exe)
    if(TARGET msexportw)
        list(APPEND zipped_executables msexportw.exe)
    endif()
    add_test(NAME package.windows_zip
             COMMAND ${MSEXPORT_PACKAGE_TEST_PYTHON}
                     ${PROJECT_SOURCE_DIR}/tests/package/windows_zip_test.py
                     ${PROJECT_BINARY_DIR}/CPackConfig.cmake ${CMAKE_OBJDUMP} ${PROJECT_VERSION}
                     ${zipped_executables})
    set_tests_properties(package.windows_zip PROPERTIES LABELS package)
endif()

# The package built from this tree, unpacked into a scratch root, must run there on its own.
if(MSEXPORT_BUILD_TESTS AND NOT WIN32 AND NOT MSEXPORT_SANITIZE AND TARGET RawData
   AND MSEXPORT_PACKAGE_TEST_PYTHON)
    add_test(NAME package.deb_installs_and_runs
             COMMAND ${MSEXPORT_PACKAGE_TEST_PYTHON}
                     ${PROJECT_SOURCE_DIR}/tests/package/deb_install_test.py
                     ${PROJECT_BINARY_DIR}/CPackConfig.cmake $<TARGET_FILE:msexport>
                     $<TARGET_FILE_DIR:RawData>)
    set_tests_properties(package.deb_installs_and_runs PROPERTIES LABELS package TIMEOUT 300)
endif()
