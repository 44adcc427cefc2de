# Lays the package's tree out in STAGE/root, modes as installed (root owns everything in the
# package; the maintainer scripts hand the service its part).
file(REMOVE_RECURSE ${STAGE})
set(root ${STAGE}/root)
set(exe OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(data OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(MAKE_DIRECTORY ${root}/DEBIAN ${root}/opt/norvane ${root}/usr/lib/norvane
     ${root}/lib/systemd/system ${root}/usr/share/applications ${root}/etc/xdg/autostart)
file(COPY ${LAUNCHER} DESTINATION ${root}/opt/norvane FILE_PERMISSIONS ${exe})
file(COPY ${SERVICE} DESTINATION ${root}/usr/lib/norvane FILE_PERMISSIONS ${exe})
file(COPY_FILE ${ICON} ${root}/opt/norvane/norvane.png)
file(COPY ${HERE}/Norvane.ini DESTINATION ${root}/opt/norvane FILE_PERMISSIONS ${data})
file(COPY ${HERE}/norvane-update.socket ${HERE}/norvane-update.service
     DESTINATION ${root}/lib/systemd/system FILE_PERMISSIONS ${data})
file(COPY ${HERE}/norvane.desktop DESTINATION ${root}/usr/share/applications
     FILE_PERMISSIONS ${data})
file(COPY ${HERE}/norvane.desktop DESTINATION ${root}/etc/xdg/autostart FILE_PERMISSIONS ${data})
# The debugging symbols stay with the build.
execute_process(COMMAND ${STRIP} --strip-debug ${root}/opt/norvane/norvane
                        ${root}/usr/lib/norvane/norvane-service COMMAND_ERROR_IS_FATAL ANY)
file(COPY ${HERE}/postinst ${HERE}/prerm ${HERE}/postrm DESTINATION ${root}/DEBIAN
     FILE_PERMISSIONS ${exe})
file(COPY ${HERE}/conffiles DESTINATION ${root}/DEBIAN FILE_PERMISSIONS ${data})

# dpkg-shlibdeps wants a source package's layout to work in.
file(MAKE_DIRECTORY ${STAGE}/debian)
file(WRITE ${STAGE}/debian/control
     "Source: norvane\n\nPackage: norvane\nArchitecture: ${ARCH}\n")
execute_process(COMMAND ${SHLIBDEPS} -O -e${root}/opt/norvane/norvane
                        -e${root}/usr/lib/norvane/norvane-service
                WORKING_DIRECTORY ${STAGE} OUTPUT_VARIABLE substvars
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "^shlibs:Depends=" "" DEPENDS "${substvars}")
configure_file(${HERE}/control.in ${root}/DEBIAN/control @ONLY)
file(CHMOD ${root}/DEBIAN/control PERMISSIONS ${data})
