# The plain C functions the product's installer looks up in either plug-in library (AM_ModuleExports.h,
# getPlugName, getBuildNo). Nothing in the library calls them, so the linker would leave their objects in
# the static libraries: each is required by name, and the libraries' version scripts export them.
set(WENDELGRAM_INSTALLER_EXPORTS InitDll ExitDll postInstall checkWritePermissions resolveShortcut getPlugName
                                 getBuildNo Function1 Function2)

# AddressSanitizer's plug-ins exist for the tests alone: lld links them in a third of the default linker's
# processor time (fifteen seconds each), while the shipped ones keep the default linker. lld has no
# --require-defined: -u pulls each function in, and --no-undefined-version refuses the link when a name of
# the version script, which lists every one of them, stays undefined.
function(wendelgram_installer_exports target)
  if(WENDELGRAM_LLD AND WENDELGRAM_SANITIZE)
    target_link_options(${target} PRIVATE -fuse-ld=lld -Wl,--no-undefined-version)
    foreach(symbol IN LISTS WENDELGRAM_INSTALLER_EXPORTS)
      target_link_options(${target} PRIVATE -Wl,-u,${symbol})
    endforeach()
    return()
  endif()
  foreach(symbol IN LISTS WENDELGRAM_INSTALLER_EXPORTS)
    target_link_options(${target} PRIVATE -Wl,--require-defined=${symbol})
  endforeach()
endfunction()
