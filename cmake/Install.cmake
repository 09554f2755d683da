# What `cmake --install` puts where. Linux: msexport and msexport-host in bin/, the host kit's
# libraries and libwinmem in a private lib/msexport/, which msexport's run path names, so an
# installed program needs no LD_LIBRARY_PATH (one set still comes first, as for any program); the
# default parameter set, the Snakemake workflow, the manual pages and the documentation under
# share/, the watch service's systemd units under lib/systemd/. Windows: the executables and a
# short deployment note at the top of the tree, to be dropped beside the host's own DLLs.
# Included at the end of the top CMakeLists.txt, once every target exists.

include(GNUInstallDirs)

if(WIN32)
    install(TARGETS msexport RUNTIME DESTINATION .)
    if(TARGET msexportw)
        install(TARGETS msexportw RUNTIME DESTINATION .)
    endif()
    # A note of its own for whoever deploys it, with the line ends Windows editors expect.
    configure_file(${CMAKE_CURRENT_LIST_DIR}/windows-zip-README.txt
                   ${PROJECT_BINARY_DIR}/install/README.txt @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${PROJECT_BINARY_DIR}/install/README.txt DESTINATION .)
    return()
endif()

set(MSEXPORT_INSTALL_PRIVATE_LIBDIR lib/msexport)
set(MSEXPORT_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/msexport)

# dlopen searches the calling object's run path: the program's names the private directory. The
# libraries there find each other (libwinmem, the reader) through their own.
set_target_properties(msexport PROPERTIES
                      INSTALL_RPATH "\$ORIGIN/../${MSEXPORT_INSTALL_PRIVATE_LIBDIR}")
install(TARGETS msexport RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS winmem LIBRARY DESTINATION ${MSEXPORT_INSTALL_PRIVATE_LIBDIR})

set(msexport_private_libraries)
foreach(library RawData Trelmo HostBridge hostkit_mzml)
    if(TARGET ${library})
        get_target_property(library_type ${library} TYPE)
        if(library_type STREQUAL "SHARED_LIBRARY")
            list(APPEND msexport_private_libraries ${library})
        endif()
    endif()
endforeach()
if(msexport_private_libraries)
    set_target_properties(${msexport_private_libraries} PROPERTIES INSTALL_RPATH "\$ORIGIN")
    install(TARGETS ${msexport_private_libraries}
            LIBRARY DESTINATION ${MSEXPORT_INSTALL_PRIVATE_LIBDIR} NAMELINK_SKIP)
endif()

if(TARGET msxsim)
    install(TARGETS msxsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET trelmo-peaks)
    set_target_properties(trelmo-peaks PROPERTIES
        INSTALL_RPATH "\$ORIGIN/../${MSEXPORT_INSTALL_PRIVATE_LIBDIR}")
    install(TARGETS trelmo-peaks RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(TARGET RawData)
    # The front command, its Python package and the default parameter set, laid out as the
    # launcher looks for them: relative to itself.
    set(FRONTEND_PYTHON_DIR ../${MSEXPORT_INSTALL_PRIVATE_LIBDIR}/python)
    set(FRONTEND_PARAMS ../${MSEXPORT_INSTALL_DATADIR}/ChrIntegrate.params)
    set(FRONTEND_LIBRARY_DIR "")
    configure_file(${PROJECT_SOURCE_DIR}/hostkit/frontend/msexport-host.in
                   ${PROJECT_BINARY_DIR}/install/msexport-host @ONLY)
    install(PROGRAMS ${PROJECT_BINARY_DIR}/install/msexport-host
            DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/hostkit/frontend/msexport_host
            DESTINATION ${MSEXPORT_INSTALL_PRIVATE_LIBDIR}/python
            FILES_MATCHING PATTERN "*.py")
    install(FILES ${PROJECT_SOURCE_DIR}/hostkit/trelmo/ChrIntegrate.params
            DESTINATION ${MSEXPORT_INSTALL_DATADIR})
    # The watch service, a system and a user template unit, in lib/systemd/ under the prefix
    # (/usr/lib/systemd/ for the package). A unit names its program by an absolute path, known
    # only when installing: the package is staged under another prefix than the build's.
    install(CODE "
        set(MSEXPORT_WATCH_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        foreach(kind system user)
            set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/\${kind}/msexport-watch@.service\")
            message(STATUS \"Installing: \${unit}\")
            configure_file(${PROJECT_SOURCE_DIR}/hostkit/frontend/systemd/\${kind}/msexport-watch@.service.in
                           \${unit} @ONLY)
            list(APPEND CMAKE_INSTALL_MANIFEST_FILES \${unit})
        endforeach()")
    # Run in place: snakemake -s <prefix>/share/msexport/workflow/Snakefile (config.yaml beside it).
    # Like the launcher, the installed Snakefile finds the front command's package relative to
    # itself: its FRONTEND_PYTHON_DIR line names the installed directory instead of the sources.
    file(RELATIVE_PATH workflow_python_dir /prefix/${MSEXPORT_INSTALL_DATADIR}/workflow
         /prefix/${MSEXPORT_INSTALL_PRIVATE_LIBDIR}/python)
    file(READ ${PROJECT_SOURCE_DIR}/workflow/Snakefile snakefile)
    set(source_line "FRONTEND_PYTHON_DIR = \"../hostkit/frontend\"")
    set(installed_line "FRONTEND_PYTHON_DIR = \"${workflow_python_dir}\"")
    string(REPLACE "${source_line}" "${installed_line}" installed_snakefile "${snakefile}")
    if(installed_snakefile STREQUAL snakefile)
        message(FATAL_ERROR "workflow/Snakefile: no FRONTEND_PYTHON_DIR line to set")
    endif()
    file(WRITE ${PROJECT_BINARY_DIR}/install/Snakefile "${installed_snakefile}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${PROJECT_SOURCE_DIR}/workflow/Snakefile)
    install(FILES ${PROJECT_BINARY_DIR}/install/Snakefile
                  ${PROJECT_SOURCE_DIR}/workflow/config.yaml
                  ${PROJECT_SOURCE_DIR}/workflow/README.md
            DESTINATION ${MSEXPORT_INSTALL_DATADIR}/workflow)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
foreach(part hostkit hostkit/trelmo hostkit/simulator hostkit/frontend workflow)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${part}/README.md)
        string(REPLACE "/" "-" document ${part})
        install(FILES ${PROJECT_SOURCE_DIR}/${part}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
                RENAME ${document}.md)
    endif()
endforeach()
