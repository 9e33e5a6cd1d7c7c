# The hardening Debian builds its own packages with (dpkg-buildflags with hardening=+all): the
# assistant runs beside online banking and hands work to a helper that runs as root, so its
# binaries get the same stack protection, checked buffer functions and read-only relocations a
# distribution's would. Position-independent executables come from
# CMAKE_POSITION_INDEPENDENT_CODE. Off in the sanitizer tree, whose runtimes check the same
# buffers themselves and replace the functions the fortified ones would call.

option(TARNIVEL_HARDEN "Build with Debian's hardening flags" ON)
set(TARNIVEL_HARDENED OFF)

if(TARNIVEL_HARDEN AND NOT TARNIVEL_SANITIZE)
  set(TARNIVEL_HARDENED ON)
  add_compile_options(
    -fstack-protector-strong
    -fstack-clash-protection
    -Wformat
    -Werror=format-security
    # Checked buffer functions need the optimizer: not in a Debug build.
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
    add_compile_options(-fcf-protection)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
