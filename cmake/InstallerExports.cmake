# The plain C functions the product's installer looks up in either plug-in library (AM_ModuleExports.h,
# getPlugName, getBuildNo). Nothing in the library calls them, so the linker would leave their objects in
# the static libraries: each is required by name, and the libraries' version scripts export them.
set(WENDELGRAM_INSTALLER_EXPORTS InitDll ExitDll postInstall checkWritePermissions resolveShortcut getPlugName
                                 getBuildNo Function1 Function2)

function(wendelgram_installer_exports target)
  foreach(symbol IN LISTS WENDELGRAM_INSTALLER_EXPORTS)
    target_link_options(${target} PRIVATE -Wl,--require-defined=${symbol})
  endforeach()
endfunction()
